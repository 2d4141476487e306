/*
 * Checks percent-encoding, decoding and MD5 digests against tables of fixed answers. Texts hold
 * code page 936 bytes, and a flag makes a function work on their UTF-8 form instead, so the same
 * character has two valid encodings and two digests. Encoding and decoding are also run against
 * each other over all bytes but zero.
 */
#include "util/percent_encoding.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"

namespace bv {
namespace {

Text Cp936(const char8_t* utf8) {
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

TEST(PercentEncodeTest, EncodesEveryByteOrKeepsUnreserved) {
  struct Case {
    Text text;
    bool keepUnreserved;
    Text expected;
  };
  // Kept are letters, digits, "-" and "."; "_" and "~" are escaped even though RFC 3986 calls them
  // unreserved. Escapes use capital hex digits and always two of them, so a tab is %09.
  const Case cases[] = {
      {.text = "abc", .keepUnreserved = false, .expected = "%61%62%63"},
      {.text = "abc", .keepUnreserved = true, .expected = "abc"},
      {.text = "a/b", .keepUnreserved = true, .expected = "a%2Fb"},
      {.text = "\t", .keepUnreserved = false, .expected = "%09"},
      {.text = "-.09AZaz", .keepUnreserved = true, .expected = "-.09AZaz"},
      {.text = "_~ !", .keepUnreserved = true, .expected = "%5F%7E%20%21"},
      {.text = "\xD6\xD0",
       .keepUnreserved = true,
       .expected = "%D6%D0"},  // a Chinese character keeps its code page 936 bytes
      {.text = "", .keepUnreserved = false, .expected = ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PercentEncode(c.text, c.keepUnreserved), c.expected) << c.text;
}

TEST(PercentEncodeTest, AsUtf8EncodesTheUtf8Bytes) {
  // The character is D6 D0 in code page 936 but E4 B8 AD in UTF-8; the third argument picks the
  // latter, while the second leaves the "a" alone.
  EXPECT_EQ(PercentEncode(Cp936(u8"中a"), true, true), "%E4%B8%ADa");
}

TEST(PercentDecodeTest, DecodesEitherCaseAndKeepsWhatIsNoEscape) {
  struct Case {
    Text text, expected;
  };
  // A percent sign without two hex digits after it stays, and reading goes on with the very next
  // character: in "%%41" the first sign is kept and "%41" still becomes "A".
  const Case cases[] = {
      {"%6a%6A", "jj"},
      {"plain text", "plain text"},
      {"%", "%"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"%%41", "%A"},
      {"%4g%41", "%4gA"},
      {"%D6%d0", "\xD6\xD0"},
      {"%00x", "%00x"},  // a zero byte is never put into a text
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text), c.expected) << c.text;
}

TEST(PercentDecodeTest, FromUtf8GivesTheSystemText) {
  EXPECT_EQ(PercentDecode("%E4%b8%ADa", true), Cp936(u8"中a"));
}

TEST(PercentEncodingTest, RoundTripKeepsEveryNonZeroByte) {
  Text all;
  // Zero is left out because the decoder keeps "%00" as it stands. The percent sign is included
  // and must itself be escaped, as %25, or the way back would be ambiguous.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  for (const bool keepUnreserved : {false, true})
    EXPECT_EQ(PercentDecode(PercentEncode(all, keepUnreserved)), all)
        << "keepUnreserved=" << keepUnreserved;
}

TEST(Md5HexTest, MatchesTheRfc1321TestSuite) {
  struct Case {
    Text text, digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
    EXPECT_EQ(Md5Hex(c.text, false, true), ToUpperAscii(c.digest)) << c.text;
    // The short form is the middle 16 of the 32 digits, from position 8: for "abc" that is
    // 3cd24fb0d6963f7d. It combines with capitals, as the next check shows.
    EXPECT_EQ(Md5Hex(c.text, false, false, true), c.digest.substr(8, 16)) << c.text;
    EXPECT_EQ(Md5Hex(c.text, false, true, true), ToUpperAscii(c.digest.substr(8, 16))) << c.text;
  }
}

TEST(Md5HexTest, AsUtf8HashesTheUtf8Bytes) {
  const Text chinese = Cp936(u8"中文");
  EXPECT_EQ(Md5Hex(chinese, true), Md5Hex(AnsiToUtf8(chinese)));
  // The two characters are four bytes in code page 936 and six in UTF-8, so equal digests would
  // mean the flag had no effect.
  EXPECT_NE(Md5Hex(chinese, true), Md5Hex(chinese));
}

}  // namespace
}  // namespace bv
