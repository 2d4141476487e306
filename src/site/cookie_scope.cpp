#include "site/cookie_scope.h"

#include <algorithm>

namespace bv {
namespace {

bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The labels the two hosts share at their end, as a domain of at least two labels
// ("example.com"); empty when they share less. A one-label suffix ("com") would
// take in every site of that top-level domain.
Text SharedDomain(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty() || IsIpAddress(a) || IsIpAddress(b)) return {};
  std::size_t shared = 0;  // length of the common suffix that starts at a label
  std::size_t labels = 0;
  const std::size_t limit = std::min(a.size(), b.size());
  for (std::size_t i = 1; i <= limit; ++i) {
    if (a[a.size() - i] != b[b.size() - i]) break;
    const bool labelStartA = i == a.size() || a[a.size() - i - 1] == '.';
    const bool labelStartB = i == b.size() || b[b.size() - i - 1] == '.';
    if (labelStartA && labelStartB) {
      shared = i;
      ++labels;
    }
  }
  if (labels < 2) return {};
  return Text(a.substr(a.size() - shared));
}

bool IsSameOrSubdomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

Text UrlHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest = rest.substr(at + 1);
  std::string_view host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return {};
    host = rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  // A trailing dot names the same host.
  if (host.ends_with('.')) host.remove_suffix(1);
  return ToLowerAscii(host);
}

bool SiteMayReceiveCookies(std::string_view url, std::string_view siteOrigin,
                           std::string_view apiOrigin) {
  const Text host = UrlHost(url);
  if (host.empty()) return false;
  const Text siteHost = UrlHost(siteOrigin);
  const Text apiHost = UrlHost(apiOrigin);
  if (host == siteHost || host == apiHost) return true;
  const Text domain = SharedDomain(siteHost, apiHost);
  return !domain.empty() && IsSameOrSubdomain(host, domain);
}

}  // namespace bv
