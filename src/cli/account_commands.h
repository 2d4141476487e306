#pragma once
// The login commands of bvsave-cli (login, logout, whoami) and the session cookie
// a run uses. The keyring comes in as a SecretStore, so this code knows no toolkit;
// the cookie goes to the keyring and the site, never to a stream.

#include <stop_token>

#include "cli/commands.h"
#include "login/secret_store.h"

namespace bv::cli {

// The store of a build without a keyring library: every call says so.
class AbsentKeyring final : public SecretStore {
 public:
  Result<std::optional<Text>> ReadSessionCookie() override { return Absent(); }
  Result<void> StoreSessionCookie(const Text&) override { return Absent(); }
  Result<void> DeleteSessionCookie() override { return Absent(); }

 private:
  static Unexpected Absent() {
    return Fail(FailureKind::NoKeyring, "this bvsave-cli was built without keyring support");
  }
};

// Signs in by QR code on `streams.out` and keeps the cookie in the keyring. Checks
// the keyring first: a login it cannot keep would end with the run.
ExitStatus RunLogin(const Settings& settings, SecretStore& store, Streams streams,
                    std::stop_token stop);
// Removes the keyring entry.
ExitStatus RunLogout(const Settings& settings, SecretStore& store, Streams streams);
// Prints the account name the site gives for the cookie, or "not logged in" (exit
// status 3).
ExitStatus RunWhoami(const Settings& settings, SecretStore& store, Streams streams,
                     std::stop_token stop);

}  // namespace bv::cli
