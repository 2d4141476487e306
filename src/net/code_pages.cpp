#include "net/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace bv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

// Runs `in` through iconv. At an input unit the target cannot take (or a malformed
// one), appends `substitute` and skips `skip` input bytes, then goes on.
// `outBound` is the most output the input can give: the buffer is allocated once,
// uninitialised (pages converted in one go are megabytes, and zero-filling a
// buffer many times the output's size cost more than the conversion), and grows
// only when the bound was too low.
std::string Convert(const IconvHandle& handle, std::string_view in, std::string_view substitute,
                    std::size_t skip, std::size_t outBound) {
  if (!handle.ok() || in.empty()) return {};
  std::size_t capacity = std::max(outBound, substitute.size()) + 16;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  const auto grow = [&](std::size_t used, std::size_t wanted) {
    const std::size_t larger = std::max(capacity * 2, wanted);
    auto moved = std::make_unique_for_overwrite<char[]>(larger);
    std::copy_n(buffer.get(), used, moved.get());
    buffer = std::move(moved);
    capacity = larger;
  };
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  std::size_t used = 0;
  iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    char* outPtr = buffer.get() + used;
    std::size_t outLeft = capacity - used;
    const std::size_t rc = iconv(handle.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    used = capacity - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow(used, capacity * 2);
    } else {  // EILSEQ or EINVAL (truncated unit at the end)
      if (capacity - used < substitute.size()) grow(used, used + substitute.size());
      std::copy(substitute.begin(), substitute.end(), buffer.get() + used);
      used += substitute.size();
      const std::size_t step = std::min(skip, inLeft);
      inPtr += step;
      inLeft -= step;
    }
  }
  return std::string(buffer.get(), used);
}

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

void AppendUtf32(std::u32string& out, char32_t c) {
  out.push_back(c);
}

// UTF-8 to code points; each maximal invalid subpart becomes one U+FFFD.
std::u32string DecodeUtf8(std::string_view in) {
  std::u32string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      AppendUtf32(out, b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      AppendUtf32(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < len && i + j < in.size(); ++j) {
      const auto b = static_cast<unsigned char>(in[i + j]);
      if (b < lo || b > hi) break;
      lo = 0x80, hi = 0xBF;
      cp = (cp << 6) | (b & 0x3F);
    }
    AppendUtf32(out, j == len ? cp : kReplacement);
    i += j;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char32_t c : in) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string DecodeUtf16(std::u16string_view in) {
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

WideText EncodeUtf16(std::u32string_view in) {
  WideText out;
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

std::u32string FromBytes32(const std::string& bytes) {
  std::u32string out;
  out.reserve(bytes.size() / 4);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    out.push_back(static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                        (static_cast<char32_t>(p[3]) << 24)));
  }
  return out;
}

std::string ToBytes32(std::u32string_view in) {
  std::string out(in.size() * 4, '\0');
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    out[4 * i] = static_cast<char>(c & 0xFF);
    out[4 * i + 1] = static_cast<char>((c >> 8) & 0xFF);
    out[4 * i + 2] = static_cast<char>((c >> 16) & 0xFF);
    out[4 * i + 3] = static_cast<char>((c >> 24) & 0xFF);
  }
  return out;
}

std::u32string DecodeCp936(std::string_view in) {
  const IconvHandle handle("UTF-32LE", "CP936");
  static const std::string kReplacement32 = ToBytes32(std::u32string(1, kReplacement));
  // Every input byte gives at most one code point (its own or a replacement).
  return FromBytes32(Convert(handle, in, kReplacement32, 1, in.size() * sizeof(char32_t)));
}

// From WCHAR_T (glibc's own UCS-4) the conversion is a single step. From "UTF-32LE"
// it is two, and each character that code page 936 lacks makes glibc convert the
// pending buffer of the first step again: seconds for a page full of emoji.
Text EncodeCp936(std::u32string_view in) {
  static_assert(sizeof(wchar_t) == sizeof(char32_t), "WCHAR_T holds UCS-4 code points");
  const IconvHandle handle("CP936", "WCHAR_T");
  const std::string_view units(reinterpret_cast<const char*>(in.data()),
                               in.size() * sizeof(char32_t));
  // A code point becomes at most two bytes (or one substitute).
  return Convert(handle, units, "?", sizeof(char32_t), in.size() * 2);
}

std::u32string CutAtNul(std::u32string text) {
  text.resize(std::u32string_view(text).find(U'\0') == std::u32string_view::npos
                  ? text.size()
                  : std::u32string_view(text).find(U'\0'));
  return text;
}

bool IsUtf8(unsigned codePage, bool useCodePage) {
  return !useCodePage || codePage == kCodePageUtf8;
}

}  // namespace

Text Utf8ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return {};
  return EncodeCp936(CutAtNul(DecodeUtf8(utf8)));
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

Text AnsiToUtf8(std::string_view text) {
  return EncodeUtf8(DecodeCp936(UpToNul(text)));
}

Text Utf8TextToAnsi(std::string_view utf8) {
  return EncodeCp936(DecodeUtf8(UpToNul(utf8)));
}

}  // namespace bv
