#include "lookup/unescape.h"

#include <gtest/gtest.h>

#include "net/system_texts.h"

namespace bv {
namespace {

TEST(UnescapeTextTest, Decodes) {
  const Text rightQuote = Texts().rightSingleQuote;
  const struct {
    Text text, expected;
  } cases[] = {
      {"", ""},
      {R"(https:\u002F\u002Fi0.hdslb.com\u002Fbfs\u002Fa.jpg)", "https://i0.hdslb.com/bfs/a.jpg"},
      {"a%2Cb", "a,b"},
      {"%u4E2D", "\xD6\xD0"},  // 中
      {"100% sure %zz %u12", "100% sure %zz %u12"},
      {"it's", "it's"},
      {"a" + rightQuote + "b", "a'b"},
      {"a{$}b", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"\rabc", "abc"},
      {"\r\nabc", "\r\nabc"},  // the pair is taken before the lone first byte
      {R"(\x41\101\/)", "AA/"},
      {R"(a\tb\n)", "a\tb\n"},
      {R"(\\)", "\\"},
      {R"(\\u0041)", "A"},  // the second backslash still starts "\u", so "%u0041" follows
      {R"(\q\8)", "q8"},
      {R"(\1010)", "A0"},  // at most three octal digits
      {R"(\477)", "'7"},   // two when the first is above 3; the apostrophe comes back
      {"\xD6\xD0\xCE\xC4\\u002F", "\xD6\xD0\xCE\xC4/"},  // 中文/
      {"\x81\x5Cu0041", "\x81\x5Cu0041"},  // the backslash byte belongs to a character
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeText(c.text), c.expected) << c.text;
}

// Texts that no string literal can hold come back as their bytes read as UTF-16LE.
TEST(UnescapeTextTest, FallsBackWhenTheLiteralCannotBeEvaluated) {
  const struct {
    Text text, expected;
  } cases[] = {
      {"ab\ncd", "\x92\x4C\x92\x98"},   // U+6261 U+630A, the odd last byte dropped
      {"a\rb", "?"},                    // U+0D61 has no code page 936 form
      {"abc\\", "\x92\x4C\xE5\xEF"},    // U+6261 U+5C63
      {R"(\xZZ)", "\xB3\x81\xBB\xE9"},  // U+785C U+5A5A
      {"%00", "\xA9\x44"},              // evaluates to the empty text; U+3025
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeText(c.text), c.expected) << c.text;
}

TEST(Utf16BytesToTextTest, ReadsLittleEndianUnits) {
  EXPECT_EQ(Utf16BytesToText(""), "");
  EXPECT_EQ(Utf16BytesToText("A"), "");
  EXPECT_EQ(Utf16BytesToText(Text("A\0B\0C", 5)), "AB");
  EXPECT_EQ(Utf16BytesToText("\x2D\x4E"), "\xD6\xD0");  // U+4E2D 中
}

}  // namespace
}  // namespace bv
