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
      {.text = "abc", .needle = "b", .from = 0, .ignoreCase = false, .expected = 1},
      {.text = "abc", .needle = "", .from = 2, .ignoreCase = false, .expected = 2},
      {.text = "abc", .needle = "d", .from = 0, .ignoreCase = false, .expected = kNotFound},
      {.text = kTrailA + "A", .needle = "A", .from = 0, .ignoreCase = false, .expected = 2},
      {.text = kTrailA, .needle = "A", .from = 0, .ignoreCase = false, .expected = kNotFound},
      {.text = kTrailA + "a", .needle = "A", .from = 0, .ignoreCase = true, .expected = 2},
      {.text = kTrailW + "window.",
       .needle = "window.",
       .from = 0,
       .ignoreCase = false,
       .expected = 2},
      {.text = "x" + kTrailBar + "|", .needle = "|", .from = 0, .ignoreCase = false, .expected = 3},
      {.text = "\x81",
       .needle = "\x81",
       .from = 0,
       .ignoreCase = false,
       .expected = 0},  // a lone lead byte at the end is a character
      {.text = "aXbx", .needle = "x", .from = 0, .ignoreCase = true, .expected = 1},
      {.text = "aXbx", .needle = "x", .from = 2, .ignoreCase = true, .expected = 3},
      {.text = "ab", .needle = "abc", .from = 0, .ignoreCase = false, .expected = kNotFound},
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
