#pragma once
// The session cookie from the system keyring.

#include <chrono>

#include "keyring/keyring.h"
#include "config/settings.h"

namespace bv {

// The SessionCookie to use: settings.sessionCookie when BVSAVE_SESSDATA was set (even empty),
// else the keyring's entry "SESSDATA" of the service "bvsave". No keyring, no
// entry, an error or no answer within `timeout` give the empty text, silently:
// an empty cookie simply fails the session check. GUI thread; needs a
// QCoreApplication. The value is a secret and is never logged.
Text LoadSessionCookie(const Settings& settings,
                       std::chrono::milliseconds timeout = kKeyringTimeout);

}  // namespace bv
