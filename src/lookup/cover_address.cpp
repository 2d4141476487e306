#include "lookup/cover_address.h"

#include <algorithm>

namespace bv {
namespace {

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsBracketedLiteral(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  const std::string_view inside = host.substr(1, host.size() - 2);
  return std::all_of(inside.begin(), inside.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
  });
}

// The part after "host" in "host:port": empty, or ":" and digits.
bool IsPortPart(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.front() != ':' || rest.size() > 6) return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<Text> HttpAddressHost(std::string_view address) {
  const Text lower = ToLowerAscii(address);
  std::string_view rest = lower;
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else
    return std::nullopt;
  // Some clients read a backslash as a path separator, others as part of the
  // authority: an address with one there is read the same by nobody, so refused.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find_first_of("@\\") != std::string_view::npos) return std::nullopt;
  std::size_t hostEnd = authority.rfind(':');
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hostEnd = close + 1;
  } else if (hostEnd == std::string_view::npos) {
    hostEnd = authority.size();
  }
  const std::string_view host = authority.substr(0, hostEnd);
  if (!IsPortPart(authority.substr(hostEnd))) return std::nullopt;
  const bool named = !host.empty() && std::all_of(host.begin(), host.end(), IsHostCharacter);
  if (!named && !IsBracketedLiteral(host)) return std::nullopt;
  return Text(host);
}

bool IsCoverAddress(std::string_view address, const std::vector<std::string>& ownOrigins) {
  const std::optional<Text> host = HttpAddressHost(address);
  if (!host) return false;
  // A name below the picture domain, not the domain itself or a look-alike such as
  // "evilhdslb.com".
  if ((host->ends_with(".hdslb.com") && host->size() > 10) || *host == "archive.biliimg.com")
    return true;
  return std::any_of(ownOrigins.begin(), ownOrigins.end(),
                     [&](const std::string& origin) { return HttpAddressHost(origin) == host; });
}

}  // namespace bv
