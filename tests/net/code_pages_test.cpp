#include "net/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <string_view>

namespace bv {
namespace {

// 中文标题 in both encodings.
const Text kTitleUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98";
const Text kTitle936 = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
const WideText kTitleWide = u"\u4E2D\u6587\u6807\u9898";

TEST(Utf8ToAnsiTest, ConvertsAndReplacesWhatCodePage936Lacks) {
  struct Case {
    const char* name;
    Bytes utf8;
    Text expected;
  };
  const Case cases[] = {
      {.name = "Chinese title", .utf8 = "t:" + kTitleUtf8, .expected = "t:" + kTitle936},
      {.name = "empty", .utf8 = "", .expected = ""},
      {.name = "emoji",
       .utf8 = "a\xF0\x9F\x98\x80"
               "b",
       .expected = "a?b"},
      {.name = "cut at NUL", .utf8 = Bytes("ab\0cd", 5), .expected = "ab"},
      {.name = "invalid byte",
       .utf8 = "a\xFF"
               "b",
       .expected = "a?b"},
      {.name = "truncated sequence at the end", .utf8 = "a\xE4\xB8", .expected = "a?"},
      {.name = "euro sign", .utf8 = "\xE2\x82\xAC", .expected = "\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.expected) << c.name;
}

// Long enough to cross the converter's internal buffers many times, with a missing
// character at every other place.
TEST(Utf8ToAnsiTest, ReplacesEveryMissingCharacterOfALongText) {
  Bytes utf8;
  Text expected;
  for (int i = 0; i < 20000; ++i) {
    utf8 += "\xE4\xB8\xAD\xF0\x9F\x98\x80";  // 中 and an emoji
    expected += "\xD6\xD0?";
  }
  utf8 += "\xFF";
  expected += "?";
  EXPECT_EQ(Utf8ToAnsi(utf8), expected);
  EXPECT_EQ(WideToText(TextToWide(utf8, kCodePageUtf8)), expected);
}

TEST(CodePageConversionTest, RoundTripsAndWideTexts) {
  EXPECT_EQ(AnsiToUtf8(kTitle936), kTitleUtf8);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(kTitle936)), kTitle936);
  EXPECT_EQ(Utf8ToAnsi("x\xF0\x9F\x98\x80"), "x?");
  EXPECT_EQ(AnsiToUtf8(Text("a\0b", 3)), "a");
  EXPECT_EQ(AnsiToUtf8("a\x81"), "a\xEF\xBF\xBD");  // a lone lead byte at the end

  EXPECT_EQ(TextToWide(kTitle936), kTitleWide);
  EXPECT_EQ(TextToWide(kTitleUtf8, kCodePageUtf8), kTitleWide);
  EXPECT_EQ(TextToWide(kTitleUtf8, kCodePage936, false), kTitleWide);
  EXPECT_EQ(WideToText(kTitleWide), kTitle936);
  EXPECT_EQ(WideToText(kTitleWide, kCodePageUtf8), kTitleUtf8);
  EXPECT_EQ(WideToText(kTitleWide, kCodePageUtf8, false), kTitle936);
  EXPECT_EQ(WideToText(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(WideToText(WideText(u"a\0b", 3)), "a");
  EXPECT_EQ(WideToText(u"\U0001F600", kCodePageUtf8), "\xF0\x9F\x98\x80");
}

// iconv itself, run as the converters once ran it: each unit it rejects becomes
// `substitute`, and `skip` input bytes are passed over.
class IconvReference {
 public:
  IconvReference(const char* to, const char* from, std::string substitute, std::size_t skip)
      : cd_(iconv_open(to, from)), substitute_(std::move(substitute)), skip_(skip) {}
  ~IconvReference() {
    if (ok()) iconv_close(cd_);
  }
  IconvReference(const IconvReference&) = delete;
  IconvReference& operator=(const IconvReference&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string operator()(std::string_view in) const {
    std::string out;
    char buffer[64];
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof(buffer);
      const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, sizeof(buffer) - outLeft);
      if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      out += substitute_;
      const std::size_t step = std::min(skip_, inLeft);
      inPtr += step;
      inLeft -= step;
    }
    return out;
  }

 private:
  iconv_t cd_;
  std::string substitute_;
  std::size_t skip_;
};

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The converters keep their own tables of code page 936; they must agree with iconv
// on every sequence of one or two bytes, in any context, and on every BMP character.
TEST(CodePageConversionTest, DecodesEverySequenceAsIconvDoes) {
  const IconvReference decode("UTF-8", "CP936", "\xEF\xBF\xBD", 1);
  ASSERT_TRUE(decode.ok());
  const auto check = [&decode](const Text& bytes) {
    const std::string expected = decode(bytes);
    ASSERT_EQ(AnsiToUtf8(bytes), expected) << testing::PrintToString(bytes);
    ASSERT_EQ(TextToWide(bytes), TextToWide(expected, kCodePageUtf8))
        << testing::PrintToString(bytes);
  };
  for (int b = 1; b < 0x100; ++b) {
    check(Text(1, static_cast<char>(b)));
    if (b < 0x80) continue;
    for (int t = 1; t < 0x100; ++t) check({static_cast<char>(b), static_cast<char>(t)});
  }
  // Runs of lead bytes, stray trails and ASCII, where a wrong step would show.
  std::mt19937 random(936);
  const char kPool[] = {'\x81', '\xA1', '\xB0', '\xD6', '\xFE', '\xFF', '\x80',
                        '\x40', '\x7F', '\xA0', 'A',    '\x3F', '\xE4', '\x5C'};
  for (int i = 0; i < 5000; ++i) {
    Text bytes(random() % 9, ' ');
    for (char& byte : bytes) byte = kPool[random() % sizeof(kPool)];
    check(bytes);
  }
}

TEST(CodePageConversionTest, EncodesEveryBmpCharacterAsIconvDoes) {
  // One character a time: a rejected one is passed over whole.
  const IconvReference encode("CP936", "UTF-8", "?", std::string::npos);
  ASSERT_TRUE(encode.ok());
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 or UTF-16 text holds these
    const std::string utf8 = Utf8Of(c);
    const Text expected = encode(utf8);
    ASSERT_EQ(Utf8ToAnsi(utf8), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(WideToText(WideText(1, static_cast<char16_t>(c))), expected)
        << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace bv
