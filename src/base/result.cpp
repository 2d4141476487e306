/*
 * Gives a failure kind its fixed English name. The names are string literals, so the view may be
 * kept for as long as the program runs, and a new kind needs its own case here.
 */
#include "base/result.h"

namespace bv {

std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Network:
      return "network";
    case FailureKind::Site:
      return "site";
    case FailureKind::RiskControl:
      return "risk control";
    case FailureKind::RegionOrPayment:
      return "region or payment";
    case FailureKind::Removed:
      return "removed";
    case FailureKind::NotFound:
      return "not found";
    case FailureKind::Login:
      return "login";
    case FailureKind::Disk:
      return "disk";
    case FailureKind::Busy:
      return "busy";
    case FailureKind::MediaTool:
      return "media tool";
    case FailureKind::NoKeyring:
      return "no keyring";
    case FailureKind::Keyring:
      return "keyring";
    case FailureKind::Damaged:
      return "damaged";
    case FailureKind::Usage:
      return "usage";
    case FailureKind::Stopped:
      return "stopped";
    case FailureKind::Internal:
      return "internal";
  }
  // A value outside the enum is reported like a fault of the program itself.
  return "internal";
}

}  // namespace bv
