/*
 * Finds one cookie's value in raw response headers, and separately tests whether a value's bytes
 * may go into a Cookie header; the extraction does not apply that test.
 */
#include "login/session_cookie_text.h"

#include <algorithm>

#include "net/header_texts.h"

namespace bv {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Text> SetCookieValue(std::string_view responseHeaders, std::string_view name) {
  for (const Text& value : ResponseHeaderValues(responseHeaders, "Set-Cookie")) {
    std::string_view pair = value;
    // Without a ";" find gives npos, so substr keeps the whole line.
    pair = Trim(pair.substr(0, pair.find(';')));
    const auto equals = pair.find('=');
    // Splitting at the first "=" keeps later ones: "a=b=c" gives name "a", value "b=c". Names
    // compare case-sensitively.
    if (equals == std::string_view::npos || Trim(pair.substr(0, equals)) != name) continue;
    // "name=" yields an empty Text, not nullopt; IsSessionCookieText refuses it.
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
