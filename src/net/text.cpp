/*
 * Searches, splits, replaces and folds text without mistaking the second byte of a double-byte
 * character for a character of its own. CharLength gives the size of one character, NextBoundary
 * walks such steps from a known boundary, and FindText accepts a hit only where that walk lands.
 * ReplaceAll and SplitText are loops over FindText. Positions passed between them must be
 * boundaries, since a walk begun inside a character could pair the bytes wrongly.
 */
#include "net/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace bv {
namespace {

constexpr unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares `needle` with the bytes of `text` at `pos`, walking the needle character
// by character so that only single-byte ASCII letters are folded.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view needle, bool ignoreCase) {
  // `pos` must not exceed the text's size, or the unsigned subtraction would wrap round.
  if (text.size() - pos < needle.size()) return false;
  if (!ignoreCase) return text.compare(pos, needle.size(), needle) == 0;
  for (std::size_t i = 0; i < needle.size();) {
    const std::size_t len = CharLength(needle, i);
    if (len == 1) {
      if (LowerAscii(static_cast<unsigned char>(text[pos + i])) !=
          LowerAscii(static_cast<unsigned char>(needle[i])))
        return false;
    } else if (text.compare(pos + i, len, needle.substr(i, len)) != 0) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

std::size_t CharLength(std::string_view text, std::size_t pos) {
  return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

std::size_t NextBoundary(std::string_view text, std::size_t pos, std::size_t boundary) {
  const std::size_t end = std::min(pos, text.size());
  while (boundary < end) {
    // ASCII bytes are characters of their own: a page is mostly ASCII, and walking
    // it eight bytes at a time spares a byte-by-byte pass over every search.
    if (end - boundary >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + boundary, sizeof word);
      // Tests the top bit of all eight bytes at once, which works in either byte order. One high
      // byte sends the walk back to single characters.
      if ((word & 0x8080808080808080ULL) == 0) {
        boundary += 8;
        continue;
      }
    }
    // This step may pass `pos`: for the bytes B0 41 42 and `pos` 1, the walk goes from 0 to 2.
    boundary += CharLength(text, boundary);
  }
  return boundary;
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from,
                     bool ignoreCase) {
  if (from > text.size()) return kNotFound;
  if (needle.empty()) return from;
  // `boundary` only ever moves forward, so the whole search is linear in the text.
  std::size_t boundary = from;
  std::size_t candidate = from;
  const unsigned char first = LowerAscii(static_cast<unsigned char>(needle[0]));
  // Only a letter has two forms to look for; anything else takes the plain find below.
  const bool foldFirst = ignoreCase && first >= 'a' && first <= 'z';
  while (true) {
    if (foldFirst) {
      const char alternatives[] = {static_cast<char>(first), static_cast<char>(first - 'a' + 'A'),
                                   '\0'};
      candidate = text.find_first_of(std::string_view(alternatives, 2), candidate);
    } else {
      candidate = text.find(needle[0], candidate);
    }
    if (candidate == std::string_view::npos || text.size() - candidate < needle.size())
      return kNotFound;
    boundary = NextBoundary(text, candidate, boundary);
    if (boundary == candidate && MatchesAt(text, candidate, needle, ignoreCase)) return candidate;
    // A hit inside a character resumes at the next boundary. Looking for "A" in B0 41 41, the
    // candidate 1 gives boundary 2, and the search goes on to match at 2.
    candidate = (boundary == candidate) ? candidate + 1 : boundary;
  }
}

Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                bool ignoreCase) {
  // An empty `from` would be found at `pos` each time, and the loop would never advance.
  if (from.empty()) return Text(text);
  Text result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = FindText(text, from, pos, ignoreCase);
    if (hit == kNotFound) break;
    result.append(text.substr(pos, hit - pos));
    result.append(to);
    // Continues behind the hit in the source text, so inserted text is not searched again: "aaa"
    // with "aa" replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  result.append(text.substr(pos));
  return result;
}

std::vector<Text> SplitText(std::string_view text, std::string_view separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t pos = 0;
  // Stops once a separator ends the text, so "a,b," gives "a" and "b", while ",a" gives an empty
  // piece and "a".
  while (pos < text.size()) {
    const std::size_t hit = FindText(text, separator, pos);
    if (hit == kNotFound) {
      pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  return pieces;
}

Text ToLowerAscii(std::string_view text) {
  Text result(text);
  // Steps by character, so second bytes are passed over; a lead byte is no ASCII letter and comes
  // back unchanged.
  for (std::size_t i = 0; i < result.size(); i += CharLength(result, i))
    result[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(result[i])));
  return result;
}

Text ToUpperAscii(std::string_view text) {
  Text result(text);
  for (std::size_t i = 0; i < result.size(); i += CharLength(result, i)) {
    const auto c = static_cast<unsigned char>(result[i]);
    if (c >= 'a' && c <= 'z') result[i] = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool EndsWith(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  const std::size_t start = text.size() - suffix.size();
  // The bytes may agree while the suffix starts inside a character: B0 41 does not end with "A",
  // because the boundary after 0 is 2, not 1.
  return NextBoundary(text, start) == start;
}

Text FormatNumber(double value) {
  // to_chars in general form with precision 13 is "%.13g" without snprintf's
  // dependence on the process locale (Qt sets it from the environment).
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, 13);
  // A failed conversion gives an empty text. Otherwise 0.5 gives "0.5" and 1e15 gives "1e+15".
  return Text(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace bv
