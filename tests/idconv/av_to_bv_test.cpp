/*
 * Pins the text AvToBv gives for signed 32-bit numbers and how ReadAvNumber turns typed text into
 * such a number, then chains the two.
 */
#include "idconv/av_to_bv.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(AvToBvTest, WorkedValues) {
  const struct {
    std::int32_t av;
    const char* bv;
  } cases[] = {
      {170001, "17x411w7KC"}, {2, "1xx411c7mD"},  {1, "1xx411c7mQ"},
      {0, "1xx411c7mX"},      {-1, "1sZ411p7j9"}, {2147483647, "1Fr4k1q7G1"},
  };
  for (const auto& c : cases) EXPECT_EQ(AvToBv(c.av), c.bv) << c.av;
}

TEST(AvToBvTest, RepeatedConversionGivesTheSameText) {
  const Text first = AvToBv(170001);
  EXPECT_EQ(AvToBv(170001), first);
  // The lowest 32-bit value is spelled as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(AvToBv(-2147483647 - 1), AvToBv(-2147483647 - 1));
}

TEST(ReadAvNumberTest, ReadsLikeTheEditBox) {
  // A number too wide wraps instead of failing: -4294967295 plus 2^32 is 1.
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"170001", 170001},
      {"av170001", 0},  // the letter prefix stops the number before it starts
      {"", 0},
      {"  \t170001", 170001},
      {"170001abc", 170001},
      {"+5", 5},
      {"-1", -1},
      {"- 1", 0},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},
      {"4294967297", 1},  // wraps modulo 2^32
      {"-4294967295", 1},
      {"99999999999999999999", static_cast<std::int32_t>(1661992959u)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAvNumber(c.text), c.expected) << c.text;
  // The prefix makes the number 0, so the text is the one for 0.
  EXPECT_EQ(AvToBv(ReadAvNumber("av170001")), "1xx411c7mX");
}

}  // namespace
}  // namespace bv
