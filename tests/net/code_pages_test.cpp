#include "net/code_pages.h"

#include <gtest/gtest.h>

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
      {"Chinese title", "t:" + kTitleUtf8, "t:" + kTitle936},
      {"empty", "", ""},
      {"emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"cut at NUL", Bytes("ab\0cd", 5), "ab"},
      {"invalid byte",
       "a\xFF"
       "b",
       "a?b"},
      {"truncated sequence at the end", "a\xE4\xB8", "a?"},
      {"euro sign", "\xE2\x82\xAC", "\x80"},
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
  EXPECT_EQ(Utf8TextToAnsi(AnsiToUtf8(kTitle936)), kTitle936);
  EXPECT_EQ(Utf8TextToAnsi("x\xF0\x9F\x98\x80"), "x?");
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

}  // namespace
}  // namespace bv
