#pragma once
// Header and cookie texts as the HTTP client keeps them: header lines separated by
// CR LF, cookie jars as name=value pairs separated by "; ". Pure functions; every
// search and split respects double-byte characters.

#include <optional>
#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv {

// Without ASCII spaces and full-width spaces (U+3000) at both ends; tabs, CR and
// LF stay.
Text TrimSpaces(std::string_view text);

Text HeaderLineName(std::string_view line);
Text HeaderLineValue(std::string_view line);
Text TextBeforeSeparator(std::string_view text, std::string_view separator);
Text NormalizeHeaderNames(std::string_view headerText);
Text CookiePairName(std::string_view item);

// Merges the cookies a response set (`newer`) into the jar sent with the request
// (`older`); rewrites `older` with the result and returns it.
Text MergeCookies(Text& older, std::string_view newer);

Text RemoveDuplicateItems(std::string_view text, std::string_view separator);
Text Base64Encode(std::string_view bytes);

// The value of the first line named `name` in a response header text (lines ending
// in CR LF, as WebRequest's responseHeaders gives them), without the spaces and tabs
// around it; nothing when no line has that name. Names match whatever their case:
// servers and the proxies before them write them as they like ("content-range").
std::optional<Text> ResponseHeaderValue(std::string_view responseHeaders, std::string_view name);
// The values of every line named `name`, in order (Set-Cookie comes once per cookie).
std::vector<Text> ResponseHeaderValues(std::string_view responseHeaders, std::string_view name);

// The Set-Cookie pairs (name=value only) of a response header text, joined by "; ".
Text CollectResponseCookies(std::string_view responseHeaders);

}  // namespace bv
