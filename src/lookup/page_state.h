#pragma once
// Cutting the JSON state texts out of the site's pages with plain marker searches.

#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv {

// Start marker of a video page: the tail of two page scripts up to the opening tag
// of the next script element (338 characters, one line).
extern const std::string_view VideoPageMarker;
inline constexpr std::string_view EpisodePageMarker = "window.__PGC_USERSTATE__=";
inline constexpr std::string_view StateEndMarker = ";(function()";

// The text between the first `left` found at or after the 1-based `start` and the
// next `right` after it; empty when either is missing. "#引号" in a marker stands
// for a double quote.
Text TextBetween(std::string_view text, std::string_view left, std::string_view right,
                 long start = 1, bool ignoreCase = false);

// The non-empty pieces between occurrences of `separator` ("," when empty); with
// `limit` > 0 cutting stops after that many pieces.
std::vector<Text> SplitNonEmpty(std::string_view text, std::string_view separator,
                                int limit = 0);

// The page's state texts (entry 1 first).
std::vector<Text> ExtractPageState(std::string_view page, std::string_view startMarker);

}  // namespace bv
