/*
 * Converts between UTF-8, UTF-16 and code points, with std::u32string as the form in between.
 * Utf8PointAt reads one point and returns the bytes it used; WriteUtf8 is the reverse step, which
 * EncodeUtf8 reaches through AppendUtf8. Malformed input is decoded to kReplacementCharacter, not
 * reported, while the encoders check nothing and rely on valid points.
 */
#include "net/utf_codecs.h"

#include "net/code_page_chars.h"

namespace bv {

// `at` must lie inside `in`. The result is at least 1, so a caller that adds it to `at` always
// moves on.
std::size_t Utf8PointAt(std::string_view in, std::size_t at, char32_t& point) {
  const auto b0 = static_cast<unsigned char>(in[at]);
  if (b0 < 0x80) {
    point = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    // The narrowed second byte shuts out overlong forms (E0, F0), surrogates (ED) and points above
    // U+10FFFF (F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    point = kReplacementCharacter;
    return 1;
  }
  std::size_t j = 1;
  for (; j < len && at + j < in.size(); ++j) {
    const auto b = static_cast<unsigned char>(in[at + j]);
    if (b < lo || b > hi) break;
    // The narrowed range holds for the second byte only.
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  // A broken sequence uses up just its valid start: E2 82 28 gives one replacement and returns 2,
  // leaving 28 to be read next.
  point = j == len ? cp : kReplacementCharacter;
  return j;
}

std::u32string DecodeUtf8(std::string_view in) {
  std::u32string out;
  out.reserve(in.size());
  ForEachUtf8Point(in, [&out](char32_t c) { out.push_back(c); });
  return out;
}

// `to` needs room for four bytes, and no NUL is written. U+20AC becomes E2 82 AC.
std::size_t WriteUtf8(char* to, char32_t c) {
  if (c < 0x80) {
    to[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    to[0] = static_cast<char>(0xC0 | (c >> 6));
    to[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    to[0] = static_cast<char>(0xE0 | (c >> 12));
    to[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    to[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | (c >> 18));
  to[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  to[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  to[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

std::string EncodeUtf8(std::u32string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char32_t c : in) AppendUtf8(out, c);
  return out;
}

std::u32string DecodeUtf16(std::u16string_view in) {
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacementCharacter);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::u16string EncodeUtf16(std::u32string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (char32_t c : in) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, WriteUtf8(bytes, c));
}

}  // namespace bv
