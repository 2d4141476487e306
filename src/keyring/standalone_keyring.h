#pragma once
// The keyring for a program without a Qt application of its own (bvsave-cli).
// QtKeychain needs a QCoreApplication for its event loop, so this makes one when
// none exists. The header holds no Qt, so the command line stays free of the
// toolkit and only links it.

#include <chrono>
#include <memory>

#include "keyring/keyring.h"

namespace bv {

// The thread that constructs it (the main thread) must make every call. The
// application it makes lives as long as this object.
class StandaloneKeyring final : public SecretStore {
 public:
  explicit StandaloneKeyring(std::chrono::milliseconds timeout = kKeyringTimeout);
  ~StandaloneKeyring() override;
  StandaloneKeyring(const StandaloneKeyring&) = delete;
  StandaloneKeyring& operator=(const StandaloneKeyring&) = delete;

  Result<std::optional<Text>> ReadSessionCookie() override { return keyring_.ReadSessionCookie(); }
  Result<void> StoreSessionCookie(const Text& value) override {
    return keyring_.StoreSessionCookie(value);
  }
  Result<void> DeleteSessionCookie() override { return keyring_.DeleteSessionCookie(); }

 private:
  struct Application;
  std::unique_ptr<Application> application_;
  SystemKeyring keyring_;
};

}  // namespace bv
