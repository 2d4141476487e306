#pragma once
// A plain, slow search over system texts that the fuzz targets compare the real
// helpers with: every character boundary is tried in turn.

#include <cstddef>
#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv::fuzz {

// Character boundaries counted from the start of the text, one character at a time
// (index text.size() is a boundary too).
inline std::vector<bool> Boundaries(std::string_view text) {
  std::vector<bool> boundary(text.size() + 1, false);
  for (std::size_t i = 0; i < text.size();) {
    boundary[i] = true;
    i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  boundary[text.size()] = true;
  return boundary;
}

// True when the text's last character is a lead byte without its second byte.
inline bool EndsInHalfCharacter(std::string_view text) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) last = i;
  return !text.empty() && last + 1 == text.size() &&
         IsLeadByte(static_cast<unsigned char>(text[last]));
}

inline bool SameAt(std::string_view text, std::size_t pos, std::string_view needle,
                   bool ignoreCase) {
  if (text.size() - pos < needle.size()) return false;
  const std::string_view part = text.substr(pos, needle.size());
  return ignoreCase ? ToLowerAscii(part) == ToLowerAscii(needle) : part == needle;
}

// The first match at a boundary at or after `from`, or kNotFound.
inline std::size_t ReferenceFind(std::string_view text, const std::vector<bool>& boundary,
                                 std::string_view needle, std::size_t from, bool ignoreCase) {
  for (std::size_t pos = from; pos <= text.size(); ++pos)
    if (boundary[pos] && SameAt(text, pos, needle, ignoreCase)) return pos;
  return kNotFound;
}

}  // namespace bv::fuzz
