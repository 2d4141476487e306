#pragma once
// The preferred content mirror: the same stream from another host of the site's
// storage. The signature in the query covers the path and the query, not the host,
// so the address keeps both byte for byte and only its host changes.

#include <string>
#include <string_view>
#include <vector>

namespace bv {

// `address` on the `mirror` host (host or host:port); empty when the address is not
// one a mirror serves: not http(s), a P2P host (/v1/resource/ paths, mcdn), Akamai
// or the old acgvideo hosts, or already on the mirror.
std::string MirrorAddress(std::string_view address, std::string_view mirror);

// The addresses in order, with the mirror's copy of the first one last; unchanged
// without a mirror or when the first one has no copy.
std::vector<std::string> WithMirror(std::vector<std::string> addresses, std::string_view mirror);

}  // namespace bv
