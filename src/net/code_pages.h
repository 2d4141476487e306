#pragma once
// Conversions between system texts (code page 936), UTF-8 and UTF-16, over iconv.
// Characters that code page 936 lacks become "?"; invalid input bytes become
// U+FFFD (and so "?" in code page 936). Every conversion ends at the first NUL.
// All functions are pure and may be called from any thread.

#include <string_view>

#include "net/text.h"

namespace bv {

inline constexpr unsigned kCodePage936 = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// UTF-16 code units in native order, without the terminating zero unit.
using WideText = std::u16string;

// UTF-8 bytes (a response body) as a system text.
Text Utf8ToAnsi(std::string_view utf8);

// The text decoded from `codePage` (936 or 65001) when `useCodePage`, from UTF-8
// otherwise.
WideText TextToWide(std::string_view text, unsigned codePage = kCodePage936,
                    bool useCodePage = true);

// The wide text encoded into `codePage` when `useCodePage`, into the system's
// multibyte code page (936) otherwise.
Text WideToText(std::u16string_view wide, unsigned codePage = kCodePage936,
                bool useCodePage = true);

// A system text as UTF-8 bytes (Utf8ToAnsi above goes back).
Text AnsiToUtf8(std::string_view text);

}  // namespace bv
