#pragma once
// The session cookie as text: where it comes from in an answer, and what a value
// may hold before it is put into a Cookie header.

#include <optional>
#include <string_view>

#include "net/text.h"

namespace bv {

// The value of the first Set-Cookie line for `name` in a response header text
// (lines ending in CR LF), exactly as sent: up to the first ";", blanks trimmed.
std::optional<Text> SetCookieValue(std::string_view responseHeaders, std::string_view name);

// True when `value` is non-empty and holds only cookie-octets (RFC 6265: visible
// ASCII except blank, '"', ',', ';' and '\'). Anything else could end the Cookie
// header early or inject another header, so it is refused rather than sent.
bool IsSessionCookieText(std::string_view value);

}  // namespace bv
