#include "app/qt/qt_session_cookie.h"

#include "app/qt/qt_keyring.h"

namespace bv {

Text LoadSessionCookie(const Settings& settings, std::chrono::milliseconds timeout) {
  // BVSAVE_SESSDATA wins even when empty: that is how a user runs without a login.
  if (settings.sessionCookieFromEnvironment) return settings.sessionCookie;
  const SecretResult read = QtKeyring(timeout).ReadSessionCookie();
  return read.outcome == SecretOutcome::Done ? read.value : Text();
}

}  // namespace bv
