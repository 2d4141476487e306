#include "net/text.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

// Raw byte pairs pin the exact values: a lead byte 0x81 followed by a trail byte
// that equals an ASCII character the searches look for.
const Text kTrailA = "\x81\x41";    // a double-byte character whose trail byte is 'A'
const Text kTrailW = "\x81\x77";    // ... whose trail byte is 'w'
const Text kTrailBar = "\x81\x7C";  // ... whose trail byte is '|'

TEST(FindTextTest, NeverMatchesAtATrailByte) {
  struct Case {
    Text text, needle;
    std::size_t from;
    bool ignoreCase;
    std::size_t expected;
  };
  const Case cases[] = {
      {"abc", "b", 0, false, 1},
      {"abc", "", 2, false, 2},
      {"abc", "d", 0, false, kNotFound},
      {kTrailA + "A", "A", 0, false, 2},
      {kTrailA, "A", 0, false, kNotFound},
      {kTrailA + "a", "A", 0, true, 2},
      {kTrailW + "window.", "window.", 0, false, 2},
      {"x" + kTrailBar + "|", "|", 0, false, 3},
      {"\x81", "\x81", 0, false, 0},  // a lone lead byte at the end is a character
      {"aXbx", "x", 0, true, 1},
      {"aXbx", "x", 2, true, 3},
      {"ab", "abc", 0, false, kNotFound},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindText(c.text, c.needle, c.from, c.ignoreCase), c.expected)
        << "text=" << c.text << " needle=" << c.needle;
}

TEST(TextHelpersTest, SplitReplaceAndCase) {
  EXPECT_EQ(SplitText("a; b; ", "; "), (std::vector<Text>{"a", "b"}));
  EXPECT_EQ(SplitText("; a", "; "), (std::vector<Text>{"", "a"}));
  EXPECT_EQ(SplitText("a; ; b", "; "), (std::vector<Text>{"a", "", "b"}));
  EXPECT_TRUE(SplitText("", "; ").empty());
  EXPECT_EQ(SplitText(kTrailA + ";A", ";"), (std::vector<Text>{kTrailA, "A"}));
  EXPECT_EQ(ReplaceAll("Cookie: a; cookie:b", "cookie:", "", true), " a; b");
  EXPECT_EQ(ReplaceAll(kTrailA + "A", "A", "B"), kTrailA + "B");
  EXPECT_EQ(ToLowerAscii("AbC" + kTrailA), "abc" + kTrailA);
  EXPECT_EQ(ToUpperAscii("x" + kTrailW), "X" + kTrailW);
  EXPECT_TRUE(EndsWith("a;", ";"));
  EXPECT_FALSE(EndsWith(kTrailA, "A"));
}

TEST(TextHelpersTest, NumbersUsePercentThirteenG) {
  EXPECT_EQ(FormatNumber(80), "80");
  EXPECT_EQ(FormatNumber(0), "0");
  EXPECT_EQ(FormatNumber(2.5), "2.5");
  EXPECT_EQ(FormatNumber(123456789012.0), "123456789012");
  EXPECT_EQ(FormatNumber(0.1), "0.1");
}

}  // namespace
}  // namespace bv
