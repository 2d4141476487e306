#pragma once
// The site's account check: does it accept a session cookie, and whose is it?
// Used before a pasted cookie is stored and, silently, after a sign-in for the
// account name.

#include <stop_token>
#include <string_view>

#include "base/result.h"
#include "net/text.h"

namespace bv {

// The account a session cookie belongs to.
struct Account {
  Text name;  // system text
};

// GET ApiOrigin + "/x/space/myinfo" with the cookie "SESSDATA=<cookie>;", the same
// request as the start-up check, so start-up can use this in its place. The site
// accepts the cookie exactly when the answer's "code" reads "0". Fails with
// FailureKind::Login when the site answered but refused it (also an empty cookie),
// and with FailureKind::Network when no HTTP answer came at all (the network or
// the host is down, or a stop request aborted the exchange). Blocks the calling
// thread.
Result<Account> CheckAccount(std::string_view apiOrigin, const Text& sessionCookie,
                             std::stop_token stop = {});

}  // namespace bv
