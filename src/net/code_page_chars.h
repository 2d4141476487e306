#pragma once
// For readers that walk a system text (code page 936) themselves, exactly as
// AnsiToUtf8 reads it. A trail byte may look like ASCII ('\\', '[', '{'), so such
// a reader must step over double-byte characters as this does.

#include <cstddef>
#include <string_view>

#include "net/text.h"

namespace bv {

// Decodes the characters from `at` on for as long as each starts with a byte of
// 0x80 or more, appends their UTF-8 bytes to `out` (U+FFFD for an invalid byte,
// or a lead byte without a valid trail) and returns where the run ends: at the
// text's end or at an ASCII character.
std::size_t AppendCp936RunAsUtf8(std::string_view text, std::size_t at, Text& out);

// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace bv
