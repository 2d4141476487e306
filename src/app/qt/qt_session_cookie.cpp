#include "app/qt/qt_session_cookie.h"

#include "keyring/keyring.h"
#include "request/job_request.h"

namespace bv {

Text LoadSessionCookie(const Settings& settings, std::chrono::milliseconds timeout) {
  // The keyring is not even opened while the environment names the cookie.
  if (settings.sessionCookieFromEnvironment) return settings.sessionCookie;
  SystemKeyring keyring(timeout);
  return SessionCookieFor(settings, keyring);
}

}  // namespace bv
