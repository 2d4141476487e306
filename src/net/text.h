#pragma once
// System texts and the one search helper that respects double-byte characters.
//
// A system text is a std::string of code page 936 (GBK) bytes without NUL. A byte
// from 0x81 to 0xFE starts a double-byte character; the byte after it belongs to
// that character, so no search may match there. Every search, split and replace
// of the program goes through the helpers below rather than std::string::find.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

using Text = std::string;
// Raw bytes as they came off the wire or out of a file (bodies, pictures, parts).
using Bytes = std::string;

inline constexpr std::size_t kNotFound = std::string_view::npos;

// True for a byte that starts a double-byte character in code page 936.
constexpr bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Length in bytes of the character that starts at `pos` (1 or 2). A lead byte at
// the very end of the text counts as a character of its own.
std::size_t CharLength(std::string_view text, std::size_t pos);

// The first character boundary at or after `pos`, scanning from `boundary`, which
// must itself be a boundary (0 always is).
std::size_t NextBoundary(std::string_view text, std::size_t pos, std::size_t boundary = 0);

// Position of the first occurrence of `needle` that starts on a character boundary
// at or after `from` (itself a boundary), or kNotFound. With `ignoreCase`, ASCII
// letters compare without regard to case; bytes of double-byte characters always
// compare exactly. An empty needle is found at `from`.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0,
                     bool ignoreCase = false);

inline bool ContainsText(std::string_view text, std::string_view needle,
                         bool ignoreCase = false) {
  return FindText(text, needle, 0, ignoreCase) != kNotFound;
}

// Every occurrence of `from` (non-empty) replaced by `to`, left to right, without
// overlaps.
Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                bool ignoreCase = false);

// The common splitting rule: pieces between separators in order; an empty text gives
// no piece; empty pieces between separators or before a leading separator are kept;
// no trailing empty piece after a separator at the very end.
std::vector<Text> SplitText(std::string_view text, std::string_view separator);

// ASCII-only case mapping; bytes of double-byte characters are left alone.
Text ToLowerAscii(std::string_view text);
Text ToUpperAscii(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Number formatted as printf "%.13g" (the form every number written as text takes).
Text FormatNumber(double value);

}  // namespace bv
