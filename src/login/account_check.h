#pragma once
// The site's account check: does it accept a session cookie, and whose is it?
// Used before a pasted cookie is stored and, silently, after a sign-in for the
// account name.

#include <stop_token>
#include <string_view>

#include "net/text.h"

namespace bv {

enum class AccountOutcome {
  Accepted,  // the site knows the cookie; accountName is set
  Refused,   // the site answered, but not with code 0 (also an empty cookie)
  NoAnswer,  // no HTTP answer at all: the network or the host is down
};

struct AccountCheck {
  AccountOutcome outcome = AccountOutcome::NoAnswer;
  Text accountName;    // system text; for Accepted
  std::string reason;  // for the other outcomes
};

// GET ApiOrigin + "/x/space/myinfo" with the cookie "SESSDATA=<cookie>;", the same
// request as the start-up check, so start-up can use this in its place. Accepted
// exactly when the answer's "code" reads "0". Blocks the calling thread; a stop
// request aborts the exchange (NoAnswer).
AccountCheck CheckAccount(std::string_view apiOrigin, const Text& sessionCookie,
                          std::stop_token stop = {});

}  // namespace bv
