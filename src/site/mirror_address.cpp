/*
 * Builds a spare address for a stream by swapping in the mirror's host. WithMirror derives the
 * copy from the front address alone and appends it, so the addresses already there keep their
 * places. An empty string from MirrorAddress means there is no copy.
 */
#include "site/mirror_address.h"

#include <algorithm>

#include "net/text.h"

namespace bv {
std::string MirrorAddress(std::string_view address, std::string_view mirror) {
  if (mirror.empty()) return {};
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view schemeName = address.substr(0, scheme);
  if (schemeName != "http" && schemeName != "https") return {};
  const std::size_t hostStart = scheme + 3;
  // Without a slash find gives npos, the largest size_t, so min falls back to the end and the path
  // is empty.
  const std::size_t pathStart = std::min(address.find('/', hostStart), address.size());
  const std::string authority = ToLowerAscii(address.substr(hostStart, pathStart - hostStart));
  const std::string_view path = address.substr(pathStart);
  // The suffix tests need the port gone: "a.akamaized.net:443" is tested as "a.akamaized.net".
  const std::string host = authority.substr(0, authority.find(':'));
  // These hosts lay out their paths their own way, or sign the host too.
  if (path.starts_with("/v1/resource/") || host.ends_with(".mcdn.bilivideo.cn") ||
      host.ends_with("akamaized.net") || host.ends_with("acgvideo.com") ||
      authority.find('@') != std::string::npos)
    return {};
  if (authority == ToLowerAscii(mirror)) return {};
  return std::string(schemeName) + "://" + std::string(mirror) + std::string(path);
}

std::vector<std::string> WithMirror(std::vector<std::string> addresses, std::string_view mirror) {
  if (addresses.empty()) return addresses;
  std::string copy = MirrorAddress(addresses.front(), mirror);
  if (!copy.empty() && std::find(addresses.begin(), addresses.end(), copy) == addresses.end())
    addresses.push_back(std::move(copy));
  return addresses;
}

}  // namespace bv
