/*
 * Works out which address to fetch a cover from, whether that address is acceptable, and what kind
 * of picture came back. Both address functions take the text apart with Split and share the host
 * test in IsPictureHost. An address in "//" form fails IsSiteImageAddress until
 * OriginalCoverAddress has made it absolute. The picture type is read from the bytes alone, and
 * ImageExtension turns it into a file suffix.
 */
#include "extras/cover_image.h"

#include <algorithm>
#include <optional>

#include "extras/utf8_text.h"

namespace bv {
namespace {

struct AddressParts {
  std::string scheme;     // lower case, without ':'
  std::string authority;  // as written
  std::string host;       // lower case
  std::string rest;       // path, query and fragment
};

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::optional<AddressParts> Split(std::string_view address) {
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  AddressParts parts;
  parts.scheme = Lowercase(address.substr(0, colon));
  const std::string_view after = address.substr(colon + 3);
  // Without a slash, query or fragment this is npos, and substr then takes all that remains as the
  // authority.
  const std::size_t end = after.find_first_of("/?#");
  parts.authority = std::string(after.substr(0, end));
  parts.rest = end == std::string_view::npos ? std::string() : std::string(after.substr(end));
  // Still holds a port or user info, so a host with ":443" does not match IsPictureHost until the
  // port is removed.
  parts.host = Lowercase(parts.authority);
  return parts;
}

bool IsPictureHost(std::string_view host) {
  // The suffix has 10 characters, so the size test demands at least one more before its dot.
  return host == "archive.biliimg.com" || (host.size() > 10 && host.ends_with(".hdslb.com"));
}

// Host names are letters, digits, '-' and '.'; anything else (user info, a port, a
// percent escape, a backslash) is not a plain host.
bool IsPlainHost(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos)
    return false;
  for (const char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  return true;
}

}  // namespace

std::string OriginalCoverAddress(std::string_view address) {
  std::string absolute(TrimSpace(address));
  if (absolute.starts_with("//")) absolute = "https:" + absolute;
  std::optional<AddressParts> parts = Split(absolute);
  if (!parts || !IsPictureHost(parts->host)) return absolute;
  if (parts->rest.starts_with("/bfs/")) {
    const std::size_t at = parts->rest.find('@');
    if (at != std::string::npos) parts->rest.resize(at);
  }
  if (parts->scheme == "http" || parts->scheme == "https")
    return "https://" + parts->authority + parts->rest;
  return absolute;
}

bool IsSiteImageAddress(std::string_view address) {
  std::optional<AddressParts> parts = Split(address);
  if (!parts || parts->scheme != "https") return false;
  std::string host = parts->host;
  // The default port is removed first because IsPlainHost rejects a colon. ":8443" does not end in
  // ":443", so it stays and fails there.
  if (host.ends_with(":443")) host.resize(host.size() - 4);
  if (!IsPlainHost(host) || !IsPictureHost(host)) return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused as
  // control characters.
  for (const char c : parts->rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return false;
  return true;
}

ImageType ImageTypeOf(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return ImageType::Jpeg;
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return ImageType::Png;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return ImageType::Gif;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return ImageType::Webp;
  // An ISO media file whose "ftyp" box names AVIF as its major or a compatible brand.
  if (b.size() >= 16 && b.substr(4, 4) == "ftyp") {
    const std::size_t box = (std::size_t{static_cast<unsigned char>(b[0])} << 24) |
                            (std::size_t{static_cast<unsigned char>(b[1])} << 16) |
                            (std::size_t{static_cast<unsigned char>(b[2])} << 8) |
                            static_cast<unsigned char>(b[3]);
    // A box size beyond the data is cut to what is there. With 00 00 00 1C the box has 28 bytes,
    // so brands are read at 8, 16, 20 and 24; a size below 12 yields none.
    const std::string_view ftyp = b.substr(0, std::min(box, b.size()));
    for (std::size_t brand = 8; brand + 4 <= ftyp.size(); brand += 4) {
      if (brand == 12) continue;  // the minor version, not a brand
      const std::string_view name = ftyp.substr(brand, 4);
      if (name == "avif" || name == "avis") return ImageType::Avif;
    }
  }
  return ImageType::Unknown;
}

std::string_view ImageExtension(ImageType type) {
  switch (type) {
    case ImageType::Jpeg:
      return ".jpg";
    case ImageType::Png:
      return ".png";
    case ImageType::Webp:
      return ".webp";
    case ImageType::Gif:
      return ".gif";
    case ImageType::Avif:
      return ".avif";
    case ImageType::Unknown:
      break;
  }
  return {};
}

}  // namespace bv
