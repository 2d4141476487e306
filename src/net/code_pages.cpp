#include "net/code_pages.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/code_page_chars.h"
#include "net/utf_codecs.h"

namespace bv {
namespace {

// Owns one iconv descriptor.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (ok()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Code page 936 as glibc's iconv has it, read out once into tables: a conversion
// then costs a lookup per character instead of an iconv call per run of text, and
// the mapping stays exactly iconv's.
class Cp936Tables {
 public:
  static constexpr char32_t kNone = 0xFFFFFFFF;

  static const Cp936Tables& Get() {
    static const Cp936Tables tables;
    return tables;
  }

  // The character of byte `b` alone, kNone when it starts a pair or is invalid.
  char32_t Single(unsigned char b) const { return single_[b]; }
  // The character of the pair `lead`, `trail` (lead >= 0x80), kNone if invalid.
  char32_t Pair(unsigned char lead, unsigned char trail) const {
    return pair_[(lead - 0x80u) * 256u + trail];
  }
  // The bytes of a BMP code point: one byte below 0x100, else lead * 256 + trail;
  // 0 when code page 936 lacks it.
  std::uint16_t Encoded(char32_t c) const { return encode_[c]; }

 private:
  Cp936Tables() : pair_(128 * 256, kNone), encode_(0x10000, 0) {
    for (unsigned b = 0; b < 0x80; ++b) single_[b] = b;
    const IconvHandle decoder("UTF-32LE", "CP936");
    for (unsigned b = 0x80; b < 0x100; ++b) {
      const char one[1] = {static_cast<char>(b)};
      single_[b] = DecodeOne(decoder, {one, 1});
      if (single_[b] != kNone) continue;
      for (unsigned t = 0; t < 0x100; ++t) {
        const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
        pair_[(b - 0x80) * 256 + t] = DecodeOne(decoder, {two, 2});
      }
    }
    const IconvHandle encoder("CP936", "WCHAR_T");
    for (char32_t c = 0; c < 0x80; ++c) encode_[c] = static_cast<std::uint16_t>(c);
    for (char32_t c = 0x80; c < 0x10000; ++c) encode_[c] = EncodeOne(encoder, c);
  }

  // The one character that all of `in` decodes to, or kNone.
  static char32_t DecodeOne(const IconvHandle& handle, std::string_view in) {
    if (!handle.ok()) return kNone;
    unsigned char out[8];
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof(out);
    iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(handle.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0 || sizeof(out) - outLeft != 4)
      return kNone;
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                 (static_cast<char32_t>(out[3]) << 24));
  }

  static std::uint16_t EncodeOne(const IconvHandle& handle, char32_t c) {
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "WCHAR_T holds UCS-4 code points");
    if (!handle.ok()) return 0;
    wchar_t in = static_cast<wchar_t>(c);
    unsigned char out[8];
    char* inPtr = reinterpret_cast<char*>(&in);
    std::size_t inLeft = sizeof(in);
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof(out);
    iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(handle.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    const std::size_t length = sizeof(out) - outLeft;
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
    if (length == 1 && out[0] != 0) return out[0];
    if (length == 2 && out[0] != 0) return static_cast<std::uint16_t>((out[0] << 8) | out[1]);
    return 0;
  }

  std::array<char32_t, 256> single_{};
  std::vector<char32_t> pair_;
  std::vector<std::uint16_t> encode_;
};

// The end of the run of ASCII bytes that starts at `at`. Texts from the site are
// mostly ASCII, which every conversion copies as it is: eight bytes at a time.
std::size_t AsciiRunEnd(std::string_view in, std::size_t at) {
  while (in.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in.data() + at, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    at += 8;
  }
  while (at < in.size() && static_cast<unsigned char>(in[at]) < 0x80) ++at;
  return at;
}

// The code point of the code page 936 character at `at` in `in`, and its length in
// bytes. An invalid byte, or a lead byte without a valid trail, is U+FFFD and only
// that byte is used.
std::size_t Cp936PointAt(const Cp936Tables& tables, std::string_view in, std::size_t at,
                         char32_t& point) {
  const auto b = static_cast<unsigned char>(in[at]);
  if (b < 0x80) {
    point = b;
    return 1;
  }
  point = tables.Single(b);
  if (point != Cp936Tables::kNone) return 1;
  if (at + 1 < in.size()) point = tables.Pair(b, static_cast<unsigned char>(in[at + 1]));
  if (point != Cp936Tables::kNone) return 2;
  point = kReplacementCharacter;
  return 1;
}

// Code page 936 bytes to code points, handed to `sink` one by one.
template <class Sink>
void ForEachCp936Point(std::string_view in, Sink&& sink) {
  const Cp936Tables& tables = Cp936Tables::Get();
  char32_t point = 0;
  for (std::size_t i = 0; i < in.size();) {
    i += Cp936PointAt(tables, in, i, point);
    sink(point);
  }
}

void AppendCp936(std::string& out, const Cp936Tables& tables, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  const std::uint16_t bytes = c < 0x10000 ? tables.Encoded(c) : 0;
  if (bytes == 0) {
    out.push_back('?');
  } else if (bytes < 0x100) {
    out.push_back(static_cast<char>(bytes));
  } else {
    out.push_back(static_cast<char>(bytes >> 8));
    out.push_back(static_cast<char>(bytes & 0xFF));
  }
}

std::u32string DecodeCp936(std::string_view in) {
  std::u32string out;
  out.reserve(in.size());
  ForEachCp936Point(in, [&out](char32_t c) { out.push_back(c); });
  return out;
}

Text EncodeCp936(std::u32string_view in) {
  const Cp936Tables& tables = Cp936Tables::Get();
  Text out;
  out.reserve(in.size() * 2);
  for (char32_t c : in) AppendCp936(out, tables, c);
  return out;
}

// UTF-8 straight to code page 936, without a buffer of code points between,
// written in place: no character takes more bytes in code page 936 than in UTF-8
// (a maximal invalid subpart is at least one byte, and its "?" one), so the
// input's size bounds the output. ASCII goes eight bytes at a time.
Text Utf8ToCp936(std::string_view utf8) {
  const Cp936Tables& tables = Cp936Tables::Get();
  Text out(utf8.size(), '\0');
  char* to = out.data();
  char32_t point = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t ascii = AsciiRunEnd(utf8, i);
    std::memcpy(to, utf8.data() + i, ascii - i);
    to += ascii - i;
    i = ascii;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) {
      i += Utf8PointAt(utf8, i, point);
      const std::uint16_t bytes = point < 0x10000 ? tables.Encoded(point) : 0;
      if (bytes == 0) {
        *to++ = '?';
      } else if (bytes < 0x100) {
        *to++ = static_cast<char>(bytes);
      } else {
        *to++ = static_cast<char>(bytes >> 8);
        *to++ = static_cast<char>(bytes & 0xFF);
      }
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

bool IsUtf8(unsigned codePage, bool useCodePage) {
  return !useCodePage || codePage == kCodePageUtf8;
}

}  // namespace

// A NUL byte decodes to U+0000 and to nothing else, so cutting the bytes at the
// first NUL is cutting the decoded text there.
Text Utf8ToAnsi(std::string_view utf8) {
  return Utf8ToCp936(UpToNul(utf8));
}

WideText TextToWide(std::string_view text, unsigned codePage, bool useCodePage) {
  text = UpToNul(text);
  return EncodeUtf16(IsUtf8(codePage, useCodePage) ? DecodeUtf8(text) : DecodeCp936(text));
}

Text WideToText(std::u16string_view wide, unsigned codePage, bool useCodePage) {
  wide = wide.substr(0, wide.find(u'\0'));
  const std::u32string points = DecodeUtf16(wide);
  // Only UTF-8 is asked for explicitly; everything else is the system's code page.
  return (useCodePage && codePage == kCodePageUtf8) ? EncodeUtf8(points) : EncodeCp936(points);
}

std::size_t AppendCp936RunAsUtf8(std::string_view text, std::size_t at, Text& out) {
  const Cp936Tables& tables = Cp936Tables::Get();
  // Gathered in a small buffer: appending byte by byte cost more than decoding.
  char buffer[256];
  std::size_t used = 0;
  char32_t point = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) {
    at += Cp936PointAt(tables, text, at, point);
    if (used > sizeof buffer - 4) {
      out.append(buffer, used);
      used = 0;
    }
    used += WriteUtf8(buffer + used, point);
  }
  out.append(buffer, used);
  return at;
}

Text AnsiToUtf8(std::string_view text) {
  text = UpToNul(text);
  Text out;
  out.reserve(text.size() + text.size() / 2);
  const Cp936Tables& tables = Cp936Tables::Get();
  char32_t point = 0;
  for (std::size_t i = 0; i < text.size();) {
    // A trail byte may be ASCII, but a run found from a character's start holds
    // whole characters only: the run ends before any lead byte.
    const std::size_t ascii = AsciiRunEnd(text, i);
    out.append(text.substr(i, ascii - i));
    i = ascii;
    if (i == text.size()) break;
    i += Cp936PointAt(tables, text, i, point);
    AppendUtf8(out, point);
  }
  return out;
}

}  // namespace bv
