#pragma once
// Literals for tests: the source is UTF-8 (what the site sends), the window and
// the system work in code page 936.

#include <string>
#include <string_view>

#include "net/code_pages.h"
#include "net/text.h"

namespace bv::test {

// A u8"" literal as the plain bytes the fake site serves.
inline std::string U8(std::u8string_view utf8) {
  return std::string(utf8.begin(), utf8.end());
}

// A u8"" literal as a system text, the way the program shows it.
inline Text Ansi(std::u8string_view utf8) {
  return Utf8ToAnsi(U8(utf8));
}

}  // namespace bv::test
