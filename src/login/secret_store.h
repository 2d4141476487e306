#pragma once
// Where the session cookie is kept between runs: the system keyring, behind an
// interface so that the core and both faces use one store without knowing the
// toolkit. Implementations keep the value away from logs and files.
//
// A failure is FailureKind::NoKeyring when there is no keyring service to ask (the
// caller keeps the value for this run), and FailureKind::Keyring when the keyring
// answered with an error or not in time. Its message never holds the value.

#include <optional>

#include "base/result.h"
#include "net/text.h"

namespace bv {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored cookie; no value when nothing is stored yet.
  virtual Result<std::optional<Text>> ReadSessionCookie() = 0;
  virtual Result<void> StoreSessionCookie(const Text& value) = 0;
  // Deleting an entry that is not there succeeds: signing out twice is harmless.
  virtual Result<void> DeleteSessionCookie() = 0;
};

}  // namespace bv
