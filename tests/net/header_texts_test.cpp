/*
 * Pins the exact results of the header and cookie text functions through tables of inputs and
 * expected outputs. The shared constants are code page 936 characters, some with a trail byte that
 * equals a separator, a letter or half of a full-width space, so code that looked at single bytes
 * would cut or change a character and fail a case. Expected texts are raw bytes too, and a failing
 * row prints its input. The last test runs the cookie functions on tens of thousands of pairs
 * under a time limit.
 */
#include "net/header_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bv {
namespace {

// Code page 936 bytes, spelled out so the cases pin exact values.
const Text kZhong = "\xD6\xD0";        // 中
const Text kGuo = "\xB9\xFA";          // 国
const Text kFullSpace = "\xA1\xA1";    // U+3000
const Text kTrailBar = "\x81\x7C";     // a character whose trail byte is '|'
const Text kTrailLowerA = "\x81\x61";  // ... whose trail byte is 'a'
const Text kTrailA1 = "\xB0\xA1";      // 啊, whose trail byte starts a full-width space

TEST(TrimSpacesTest, RemovesAsciiAndFullWidthSpacesOnly) {
  struct Case {
    Text in, expected;
  };
  // Tabs and line breaks stay even at the edges; just 0x20 and the pair A1 A1 go. Whether A1 A1 is
  // a space depends on reading from the front: B0 A1 A1 is one character and a lone A1, so nothing
  // is cut, while B0 A1 A1 A1 really ends in a full-width space and becomes B0 A1.
  const Case cases[] = {
      {"  a b  ", "a b"},
      {kFullSpace + "a" + kFullSpace + " ", "a"},
      {" " + kFullSpace + " ", ""},
      {"", ""},
      {" a\t", "a\t"},
      {"\ta ", "\ta"},
      {"\r\n a \r\n", "\r\n a \r\n"},
      {" " + kZhong + " ", kZhong},
      // The last two bytes look like a full-width space but straddle a character.
      {kTrailA1 + "\xA1", kTrailA1 + "\xA1"},
      {kTrailA1 + kFullSpace, kTrailA1},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpaces(c.in), c.expected) << "in=" << c.in;
}

TEST(HeaderLineTest, NameValueAndTextBeforeSeparator) {
  struct Case {
    Text line, name, value;
  };
  // The first colon splits the line, so the value of "Referer: x:y" keeps its own colon. Without a
  // colon both parts are empty, while ":v" still has a value. Both parts are trimmed as in the
  // test above, which is why the tab after v survives.
  const Case cases[] = {
      {.line = "Referer: x:y", .name = "Referer", .value = "x:y"},
      {.line = "  Accept :  */*  ", .name = "Accept", .value = "*/*"},
      {.line = "no colon", .name = "", .value = ""},
      {.line = ":v", .name = "", .value = "v"},
      {.line = "X:", .name = "X", .value = ""},
      {.line = kZhong + ": " + kGuo, .name = kZhong, .value = kGuo},
      {.line = "Name:" + kFullSpace + "v\t", .name = "Name", .value = "v\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderLineName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderLineValue(c.line), c.value) << c.line;
  }

  struct SeparatorCase {
    Text text, separator, expected;
  };
  // A separator that is not found gives an empty text, not the whole one. In 81 7C 7C 62 the first
  // 7C is the second half of a character, so the cut is made at the next one and 81 7C comes back.
  const SeparatorCase separators[] = {
      {.text = "Set-Cookie: a=1", .separator = ": ", .expected = "Set-Cookie"},
      {.text = "Set-Cookie:a=1", .separator = ": ", .expected = ""},
      {.text = "a: b: c", .separator = ": ", .expected = "a"},
      {.text = "xAb", .separator = "a", .expected = ""},  // case-sensitive
      {.text = kTrailBar + "|b", .separator = "|", .expected = kTrailBar},
      {.text = kTrailBar, .separator = "|", .expected = ""},
  };
  for (const auto& c : separators)
    EXPECT_EQ(TextBeforeSeparator(c.text, c.separator), c.expected) << c.text;
}

TEST(NormalizeHeaderNamesTest, CapitalisesWordsOfNamesAndDropsLinesWithoutColon) {
  struct Case {
    Text in, expected;
  };
  // A letter is raised at the start of a line and after each '-' up to the colon; the others keep
  // their case, so CSRF stays as it is, and so does "a-b" in a value. Lines without a colon go,
  // blank ones included, and the result has no line end of its own. The byte 61 after 81 is half a
  // character and must not become 41.
  const Case cases[] = {
      {"content-type: text/plain", "Content-Type: text/plain"},
      {"x-CSRF-token:1", "X-CSRF-Token:1"},
      {"user-agent: a-b", "User-Agent: a-b"},
      {"\r\naccept: */*\r\nreferer: x", "Accept: */*\r\nReferer: x"},
      {"no colon\r\n\r\nx: 1\r\n", "X: 1"},
      {"only text", ""},
      {"", ""},
      {" accept: x", " accept: x"},  // the first character is the space
      {"a-" + kTrailLowerA + "b: v", "A-" + kTrailLowerA + "b: v"},
      {"a--b-: v-w", "A--B-: v-w"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeHeaderNames(c.in), c.expected) << c.in;
}

TEST(CookieTextTest, PairNamesAndDuplicateRemoval) {
  struct NameCase {
    Text item, expected;
  };
  // The name ends at the first '=' and is trimmed; an item without '=' is a name as a whole.
  const NameCase names[] = {
      {"a=1", "a"}, {" a =1=2", "a"}, {"flag", "flag"},
      {"=v", ""},   {"", ""},         {kZhong + "=" + kGuo, kZhong},
  };
  for (const auto& c : names) EXPECT_EQ(CookiePairName(c.item), c.expected) << c.item;

  struct DuplicateCase {
    Text text, separator, expected;
  };
  // Whole items are compared, not names, so a=1 and a=2 both stay. Empty items count like others
  // and the first one is kept, but a separator at the very end starts no further item: "x|y|x|"
  // gives "x|y", not "x|y|".
  const DuplicateCase duplicates[] = {
      {.text = "a; b; a", .separator = "; ", .expected = "a; b"},
      {.text = "a=1; a=2", .separator = "; ", .expected = "a=1; a=2"},
      {.text = "a; ; b; ; ", .separator = "; ", .expected = "a; ; b"},
      {.text = "; ", .separator = "; ", .expected = ""},
      {.text = "", .separator = "; ", .expected = ""},
      {.text = "x|y|x|", .separator = "|", .expected = "x|y"},
      {.text = kTrailBar + "|" + kTrailBar + "|z", .separator = "|", .expected = kTrailBar + "|z"},
  };
  for (const auto& c : duplicates)
    EXPECT_EQ(RemoveDuplicateItems(c.text, c.separator), c.expected) << c.text;
}

TEST(MergeCookiesTest, NewerPairsReplaceOlderOnesAndDeletedPairsDisappear) {
  struct Case {
    Text older, newer, expected;
  };
  // The result lists the newer pairs first, then the older ones whose names the newer text does
  // not mention. The value "deleted" removes a pair: a newer b=deleted drops the older b and is
  // not written itself, and an older x=deleted goes too.
  const Case cases[] = {
      {.older = "SESSDATA=x;", .newer = "a=1; b=2", .expected = "a=1; b=2; SESSDATA=x"},
      {.older = "a=1; b=2", .newer = "a=3", .expected = "a=3; b=2"},
      {.older = "a=1; b=2", .newer = "b=deleted", .expected = "a=1"},
      {.older = "", .newer = "", .expected = ""},
      {.older = "a=1; a=1", .newer = "", .expected = "a=1"},
      {.older = "a=1; a=2", .newer = "", .expected = "a=1"},  // the first older pair of a name wins
      {.older = "", .newer = "a=1; a=2", .expected = "a=1; a=2"},      // newer pairs are all kept
      {.older = "a=1; ; b=2", .newer = "", .expected = "a=1; ; b=2"},  // empty items survive
      {.older = "x=deleted; y=1", .newer = "", .expected = "y=1"},
      {.older = "ab", .newer = "", .expected = "ab"},  // shorter than "=deleted"
      {.older = " " + kFullSpace + "a=1;" + kFullSpace, .newer = "b=2; ", .expected = "b=2; a=1"},
      {.older = "n=" + kZhong, .newer = "m=" + kGuo, .expected = "m=" + kGuo + "; n=" + kZhong},
      {.older = "A=1", .newer = "a=2", .expected = "a=2; A=1"},  // names compare case-sensitively
  };
  for (const auto& c : cases) {
    // MergeCookies returns the merged text and also writes it into its first argument, so each
    // case works on a copy and both results are checked.
    Text older = c.older;
    const Text merged = MergeCookies(older, c.newer);
    EXPECT_EQ(merged, c.expected) << "older=" << c.older << " newer=" << c.newer;
    EXPECT_EQ(older, merged);
  }
}

TEST(Base64EncodeTest, MatchesTheRfcVectors) {
  struct Case {
    Bytes in;
    Text expected;
  };
  // The input is encoded byte by byte, with no change of code page: 中 goes in as D6 D0. That makes
  // seven bytes with "user:", so the last group holds one byte and ends in "==".
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
      {Bytes("\0\0", 2), "AAA="},
      {"user:" + kZhong, "dXNlcjrW0A=="},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.expected) << c.in;
}

TEST(CollectResponseCookiesTest, TakesThePairOfEachSetCookieLine) {
  struct Case {
    Text headers, expected;
  };
  // Here the name must stand at the start of a line exactly as "Set-Cookie: ", with its case and
  // its space, unlike in the lookup by name below. Just the part before the first ';' is kept,
  // trimmed. A pair set to "deleted" is passed on, since MergeCookies needs it to remove the older
  // one.
  const Case cases[] = {
      {"Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n", "a=1; b=2"},
      {"set-cookie: a=1\r\nSET-COOKIE: b=2\r\n", ""},
      {"Set-Cookie:a=1\r\n", ""},
      {"X-Set-Cookie: a=1\r\n", ""},
      {"Content-Type: x\r\nSet-Cookie:  c=3 ; HttpOnly\r\n", "c=3"},
      {"Set-Cookie: a=Set-Cookie:1\r\n", "a=1"},
      {"Set-Cookie: v=" + kZhong + "; Path=/", "v=" + kZhong},
      {"Set-Cookie: b=deleted; Max-Age=0\r\n", "b=deleted"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CollectResponseCookies(c.headers), c.expected) << c.headers;
}

TEST(ResponseHeaderValueTest, NamesMatchWhateverTheirCase) {
  const Text headers =
      "content-range: bytes 0-1/500\r\n"
      "Location:\t http://x/a:b \r\n"
      "Set-Cookie: a=1; Path=/\r\n"
      "SET-COOKIE:b=2\r\n"
      "X-Empty:\r\n"
      "Content-Length : 7\r\n"
      "No colon here\r\n"
      "X-Ranged-Content-Range: bytes 9-9/9\r\n";
  struct Case {
    const char* name;
    std::optional<Text> value;
  };
  // Whole names are compared, so "Range" finds neither Content-Range line. The first matching line
  // wins. A header that is there but empty gives an empty text, while a missing one gives nullopt.
  // Spaces before the colon and a tab around the value are dropped.
  const Case cases[] = {
      {"Content-Range", Text("bytes 0-1/500")},
      {"CONTENT-RANGE", Text("bytes 0-1/500")},
      {"location", Text("http://x/a:b")},
      {"set-cookie", Text("a=1; Path=/")},
      {"X-Empty", Text()},
      {"Content-Length", Text("7")},
      {"Range", std::nullopt},
      {"No colon here", std::nullopt},
      {"Content", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ResponseHeaderValue(headers, c.name), c.value) << c.name;
  EXPECT_EQ(ResponseHeaderValues(headers, "set-cookie"), (std::vector<Text>{"a=1; Path=/", "b=2"}));
  EXPECT_TRUE(ResponseHeaderValues(headers, "Via").empty());
  EXPECT_EQ(ResponseHeaderValue("", "Location"), std::nullopt);
  // The last line needs no line end.
  EXPECT_EQ(ResponseHeaderValue("A: 1\r\nb: 2", "B"), Text("2"));
}

// A jar of thousands of cookies and a response that sets thousands must stay cheap:
// a quadratic scan would take minutes here.
TEST(CookieTextTest, LargeJarsStayLinear) {
  constexpr int kCount = 40000;
  Text headers;
  Text older;
  Text expectedNewer;
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    headers += "Set-Cookie: new" + n + "=" + n + "; Path=/\r\n";
    older += (i == 0 ? "" : "; ") + ("old" + n + "=" + n);
    expectedNewer += (i == 0 ? "" : "; ") + ("new" + n + "=" + n);
  }

  // The texts are built before the clock starts, so only the three calls are timed.
  const auto start = std::chrono::steady_clock::now();
  const Text newer = CollectResponseCookies(headers);
  Text jar = older;
  const Text merged = MergeCookies(jar, newer);
  // Joining the jar to itself gives 80000 items, of which the second half are all duplicates.
  const Text deduplicated = RemoveDuplicateItems(older + "; " + older, "; ");
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(newer, expectedNewer);
  // The names starting with "new" and "old" never meet, so the merge must keep all 80000 pairs.
  EXPECT_EQ(merged, expectedNewer + "; " + older);
  EXPECT_EQ(deduplicated, older);
  EXPECT_LT(elapsed, std::chrono::seconds(20));
}

}  // namespace
}  // namespace bv
