/*
 * Joins the play-URL request and its cookie from their parts. Nothing is percent-encoded on the
 * way, so the values must already be fit for a query; IsQueryId is the test for ids.
 */
#include "site/play_url.h"

#include <algorithm>

namespace bv {

std::string PlayUrlAddress(std::string_view apiOrigin, std::string_view cid, std::string_view bvid,
                           std::string_view quality, std::string_view fnval) {
  return std::string(apiOrigin) + "/x/player/playurl?cid=" + std::string(cid) +
         "&qn=" + std::string(quality) + "&type=&otype=json&fourk=1&bvid=" + std::string(bvid) +
         "&fnver=0&fnval=" + std::string(fnval);
}

std::string SessionPlayUrlAddress(std::string_view apiOrigin, std::string_view cid,
                                  std::string_view bvid, std::string_view quality,
                                  std::string_view fnval) {
  return PlayUrlAddress(apiOrigin, cid, bvid, quality, fnval) +
         "&session=" + std::string(kPlayUrlSession);
}

Text ItemCookieText(const Text& sessionCookie, std::string_view fnval) {
  return "CURRENT_FNVAL=" + std::string(fnval) + ";SESSDATA=" + sessionCookie + ";";
}

// The empty test is needed because all_of is true for an empty range. The ranges are spelled out
// so that only ASCII counts, whatever the locale: "12a" passes only when letters are allowed.
bool IsQueryId(std::string_view id, bool lettersAllowed) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [&](char c) {
    return (c >= '0' && c <= '9') ||
           (lettersAllowed && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')));
  });
}

}  // namespace bv
