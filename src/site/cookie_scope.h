#pragma once
// Which hosts may see the job's cookie text (it carries the login).

#include <string_view>

#include "net/text.h"

namespace bv {

// The host of an absolute URL, lower case, without user info, port or the
// brackets of an IPv6 literal; empty when the URL has none.
Text UrlHost(std::string_view url);

// True when `url` points at the site itself: the host of `siteOrigin` or of
// `apiOrigin`, or a host under the domain the two share (www.example.com and
// api.example.com share example.com, so cdn.example.com qualifies). Content servers
// elsewhere get no cookies.
bool SiteMayReceiveCookies(std::string_view url, std::string_view siteOrigin,
                           std::string_view apiOrigin);

}  // namespace bv
