#pragma once
// Cover pictures: the original behind a thumbnail address, the hosts a cover may be
// fetched from, and the picture's real type.

#include <string>
#include <string_view>

namespace bv {

// The address of the original picture: for /bfs/ pictures on *.hdslb.com and
// archive.biliimg.com everything from '@' on (the size and format suffix) is cut,
// and those hosts are asked over https ("//…" and "http:" become "https:"). Other
// addresses come back as they are, "//…" made https.
std::string OriginalCoverAddress(std::string_view address);

// Whether the address is an https address on one of the site's picture hosts
// (*.hdslb.com, archive.biliimg.com) on the default port, without user info: the
// only places a cover is fetched from, whatever an answer names.
bool IsSiteImageAddress(std::string_view address);

enum class ImageType { Unknown, Jpeg, Png, Webp, Gif, Avif };

// The type from the picture's first bytes, whatever its address or headers say.
ImageType ImageTypeOf(std::string_view bytes);

// ".jpg", ".png", ".webp", ".gif", ".avif"; empty for Unknown.
std::string_view ImageExtension(ImageType type);

}  // namespace bv
