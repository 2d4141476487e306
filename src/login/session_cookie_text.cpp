#include "login/session_cookie_text.h"

#include <algorithm>

namespace bv {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Text> SetCookieValue(std::string_view responseHeaders, std::string_view name) {
  while (!responseHeaders.empty()) {
    const auto end = responseHeaders.find("\r\n");
    std::string_view line = responseHeaders.substr(0, end);
    responseHeaders.remove_prefix(end == std::string_view::npos ? responseHeaders.size() : end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos ||
        !EqualsIgnoringCase(Trim(line.substr(0, colon)), "set-cookie"))
      continue;
    std::string_view pair = line.substr(colon + 1);
    pair = Trim(pair.substr(0, pair.find(';')));
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos || Trim(pair.substr(0, equals)) != name) continue;
    return Text(Trim(pair.substr(equals + 1)));
  }
  return std::nullopt;
}

bool IsSessionCookieText(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != '"' && c != ',' && c != ';' && c != '\\';
  });
}

}  // namespace bv
