#pragma once
// The requests for an item's play information that the lookup and the download
// job both make, built in one place.

#include <string>
#include <string_view>

#include "net/text.h"

namespace bv {

// The "session" value the forced path's second play-URL request carries.
inline constexpr std::string_view kPlayUrlSession = "4f1c8e27b09a6d35e2c7f0b18a94d6e3";

// The "fnval" flags: DASH alone, as the program has always asked, or every form the
// site has (DASH, HDR, 4K, Dolby audio and vision, 8K, AV1), chosen from locally.
inline constexpr std::string_view kDashFnval = "16";
inline constexpr std::string_view kAllFormsFnval = "4048";

// ApiOrigin + "/x/player/playurl?cid=…&qn=…&type=&otype=json&fourk=1&bvid=…&fnver=0&fnval=16"
// (or `fnval`).
std::string PlayUrlAddress(std::string_view apiOrigin, std::string_view cid, std::string_view bvid,
                           std::string_view quality, std::string_view fnval = kDashFnval);
// The same with "&session=" and the fixed session value: the forced path's second
// request, which names the quality.
std::string SessionPlayUrlAddress(std::string_view apiOrigin, std::string_view cid,
                                  std::string_view bvid, std::string_view quality,
                                  std::string_view fnval = kDashFnval);

// The cookie text a lookup or a job starts from:
// "CURRENT_FNVAL=16;SESSDATA=" + the session cookie + ";" (or `fnval`: the page
// embeds the play information that value asks for).
Text ItemCookieText(const Text& sessionCookie, std::string_view fnval = kDashFnval);

// Whether an id taken from a page may go into a query: digits for a cid, letters
// and digits for a bvid (a page is outside input like any answer).
bool IsQueryId(std::string_view id, bool lettersAllowed);

}  // namespace bv
