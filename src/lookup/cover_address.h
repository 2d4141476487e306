#pragma once
// Where a lookup may fetch an item's cover picture from, and how much of it. The
// address comes from the page or an API answer; fetched from anywhere, it would
// let a page make the program request addresses of its choosing (this machine's
// services, the local network) and take in a body of any size.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv {

// The most a cover may bring: the site's pictures are a few hundred kilobytes.
inline constexpr std::size_t kMaxCoverBytes = std::size_t{8} << 20;

// The host of an absolute http or https address, lower-cased, without its port;
// nothing for any other address, one with user information ("user@host"), or a
// host of anything but letters, digits, "." and "-" (a bracketed IPv6 literal is
// kept with its brackets).
std::optional<Text> HttpAddressHost(std::string_view address);

// True for an http or https address on one of the site's picture hosts
// (*.hdslb.com, archive.biliimg.com) or on the host of one of `ownOrigins` (the
// SiteOrigin and ApiOrigin in use, whatever their port).
bool IsCoverAddress(std::string_view address, const std::vector<std::string>& ownOrigins);

}  // namespace bv
