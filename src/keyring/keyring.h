#pragma once
// The session cookie in the system keyring through QtKeychain: service "bvsave",
// key "SESSDATA". Needs only QtCore, so the command line can use it as well as the
// window.

#include <chrono>

#include "login/secret_store.h"

namespace bv {

inline constexpr std::chrono::milliseconds kKeyringTimeout{3000};

// Each call blocks (running a local event loop) until the keyring answers or
// `timeout` passes. The thread that owns the QCoreApplication only. The value
// never reaches a log, and QtKeychain's plain-file fallback stays off.
class SystemKeyring final : public SecretStore {
 public:
  explicit SystemKeyring(std::chrono::milliseconds timeout = kKeyringTimeout) : timeout_(timeout) {}

  Result<std::optional<Text>> ReadSessionCookie() override;
  Result<void> StoreSessionCookie(const Text& value) override;
  Result<void> DeleteSessionCookie() override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace bv
