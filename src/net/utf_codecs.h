#pragma once
// UTF-8 and UTF-16 to code points and back, by the standard's rules: a maximal
// invalid subpart of UTF-8 and a lone surrogate each become one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace bv {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the UTF-8 sequence at `at` in `in`, and its length in bytes.
std::size_t Utf8PointAt(std::string_view in, std::size_t at, char32_t& point);

// UTF-8 to code points, handed to `sink` one by one.
template <class Sink>
void ForEachUtf8Point(std::string_view in, Sink&& sink) {
  char32_t point = 0;
  for (std::size_t i = 0; i < in.size();) {
    i += Utf8PointAt(in, i, point);
    sink(point);
  }
}

std::u32string DecodeUtf8(std::string_view in);
// The UTF-8 bytes of `c` written at `to` (room for four); returns how many.
std::size_t WriteUtf8(char* to, char32_t c);
std::string EncodeUtf8(std::u32string_view in);
std::u32string DecodeUtf16(std::u16string_view in);
std::u16string EncodeUtf16(std::u32string_view in);

}  // namespace bv
