#pragma once
// Small UTF-8 helpers for the texts of subtitles, danmaku and tags. These texts
// stay Unicode from the answer to the file: nothing here converts to a code page.

#include <cstddef>
#include <string>
#include <string_view>

namespace bv {

// The text with ill-formed UTF-8 (stray continuation bytes, overlong forms,
// surrogates, a cut-off character) replaced by U+FFFD, one for each run of bad bytes.
std::string RepairUtf8(std::string_view bytes);

// Repaired UTF-8 with "\r\n" and lone "\r" made "\n", and other control characters
// (C0 but tab and newline, DEL, C1) removed: players print them as boxes or stop
// reading a line at a NUL.
std::string CleanText(std::string_view bytes);

// The text without white space at either end: ASCII white space, the no-break space
// and the ideographic space (U+3000), which the site's texts use as padding.
std::string_view TrimSpace(std::string_view text);

// The code point at `position` of valid UTF-8, moving `position` past it. Call only
// on repaired text and with position < text.size().
char32_t NextCodePoint(std::string_view text, std::size_t& position);

// Whether a character takes the width of a full em in CJK fonts (ideographs, kana,
// hangul, full-width forms, most emoji) rather than about half of it.
bool IsWideCharacter(char32_t c);

}  // namespace bv
