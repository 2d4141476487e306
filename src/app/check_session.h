#pragma once
// The start-up question to the site: is the login session cookie accepted?

#include <string_view>

#include "net/text.h"

namespace bv {

// Asks ApiOrigin + "/x/space/myinfo" with the cookie "SESSDATA=" + sessionCookie +
// ";". True only when the answer's "code" reads exactly "0"; every failure (no
// connection, no JSON, another code) is false. Blocks the calling thread for the
// request; the cookies the site sets in its answer are dropped.
bool CheckSession(std::string_view apiOrigin, const Text& sessionCookie);

}  // namespace bv
