// The compact reader behind JsonDocument::Parse, against the general parse
// (SetRoot of the raw text) on the edges a fuzzer rarely builds: double-byte
// characters whose trail byte looks like structure, NUL bytes, number limits,
// repeated names in wide objects and the nesting limit.

#include "json/compact_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "json/json_document.h"

namespace bv {
namespace {

Text Nested(std::size_t depth) {
  return Text(depth, '[') + "1" + Text(depth, ']');
}

// Forty members, the name "k3" given again at the end: wide enough for the index.
Text WideObjectWithRepeat() {
  Text text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + "\"k3\":\"last\"}";
}

TEST(CompactJsonTest, ParseAnswersAsTheGeneralTree) {
  const struct {
    const char* name;
    Text text;
    std::vector<const char*> paths = {};  // read the same way from both trees
    bool parses = true;
  } cases[] = {
      // "\x95\\" is one character: its trail byte is no escape, the quote ends it.
      {.name = "trail byte backslash", .text = "{\"a\":\"\x95\\\",\"b\":1}", .paths = {"a", "b"}},
      {.name = "trail byte brackets",
       .text = "{\"a\":\"\x81[\x81]\x81{\x81}\",\"b\":[1]}",
       .paths = {"a", "b[0]"}},
      // A lead byte before a quote has no trail: it is one invalid character.
      {.name = "lead byte before quote", .text = "{\"a\":\"\x81\",\"b\":2}", .paths = {"a", "b"}},
      {.name = "invalid byte 0xFF", .text = "{\"a\":\"x\xFFy\"}", .paths = {"a"}},
      {.name = "double-byte name", .text = "{\"\xD6\xD0\":\"\xCE\xC4\"}", .paths = {"\xD6\xD0"}},
      {.name = "double-byte outside a string", .text = "{\"a\":1}\xD6\xD0", .parses = false},
      {.name = "text ends at NUL", .text = Text("{\"a\":1}\0garbage", 15), .paths = {"a"}},
      {.name = "NUL inside a string", .text = Text("{\"a\":\"x\0\"}", 10), .parses = false},
      {.name = "escaped NUL", .text = R"({"a":"x\u0000y","b":"\u002Fp\/q"})", .paths = {"a", "b"}},
      {.name = "surrogate pair", .text = R"({"a":"\ud83d\ude00"})", .paths = {"a"}},
      {.name = "lone low surrogate", .text = R"({"a":"\udc00"})", .parses = false},
      {.name = "high surrogate alone", .text = R"({"a":"\ud83dx"})", .parses = false},
      {.name = "control character", .text = "{\"a\":\"x\ty\"}", .parses = false},
      {.name = "big numbers",
       .text = R"([18446744073709551616,9007199254740993,-9223372036854775809,1e308])",
       .paths = {"[0]", "[1]", "[2]", "[3]"}},
      {.name = "number too large", .text = "[1e400]", .parses = false},
      {.name = "tiny number", .text = "[1e-400,4.9e-324]", .paths = {"[0]", "[1]"}},
      {.name = "negative zeros", .text = "[-0,-0.0,-0e1]", .paths = {"[0]", "[1]", "[2]"}},
      {.name = "leading zero", .text = "[01]", .parses = false},
      {.name = "bare minus", .text = "[-]", .parses = false},
      {.name = "trailing comma", .text = "[1,]", .parses = false},
      {.name = "repeated name", .text = R"({"a":1,"b":2,"a":3})", .paths = {"a", "b"}},
      {.name = "repeated name, wide object",
       .text = WideObjectWithRepeat(),
       .paths = {"k3", "k39"}},
      {.name = "length member",
       .text = R"({"x":{"length":2.7},"y":{"length":"3"}})",
       .paths = {"x", "y"}},
      {.name = "deepest nesting", .text = Nested(kMaxJsonDepth), .paths = {"[0]"}},
      {.name = "one level too deep", .text = Nested(kMaxJsonDepth + 1), .parses = false},
      {.name = "plain root", .text = "\"text\"", .paths = {""}},
      {.name = "null root", .text = "null", .parses = false},
      {.name = "empty", .text = "", .parses = false},
      {.name = "trailing text", .text = "{} x", .parses = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument general;
    general.SetRoot(c.text, true);
    JsonDocument compact;
    ASSERT_EQ(compact.Parse(c.text), c.parses);
    if (!c.parses) {
      EXPECT_EQ(compact.ToText(), "null");
      continue;
    }
    for (const char* path : c.paths) {
      SCOPED_TRACE(path);
      EXPECT_EQ(compact.GetText(path), general.GetText(path));
      const double number = compact.GetNumber(path);
      EXPECT_EQ(std::signbit(number), std::signbit(general.GetNumber(path)));
      EXPECT_EQ(number, general.GetNumber(path));
      EXPECT_EQ(compact.Count(path), general.Count(path));
      EXPECT_EQ(compact.TypeOf(path), general.TypeOf(path));
      EXPECT_EQ(compact.Exists(path), general.Exists(path));
    }
    EXPECT_EQ(compact.ToText(), general.ToText());
    EXPECT_EQ(compact.Keys(), general.Keys());
  }
}

TEST(CompactJsonTest, ReadsWhatTheTextHolds) {
  JsonDocument document;
  ASSERT_TRUE(
      document.Parse("{\"t\":\"\xD6\xD0\\u6587\",\"u\":\"a\\u002Fb\",\"n\":-0,\"z\":\"x\\u0000y\","
                     "\"w\":[1,2,3],\"o\":{\"length\":2}," +
                     WideObjectWithRepeat().substr(1)));
  EXPECT_EQ(document.GetText("t"), "\xD6\xD0\xCE\xC4");  // the escape in the system text
  EXPECT_EQ(document.GetText("u"), "a/b");
  EXPECT_EQ(document.GetText("n"), "0");
  EXPECT_FALSE(std::signbit(document.GetNumber("n")));
  EXPECT_EQ(document.GetText("z"), "x");  // texts end at NUL
  EXPECT_EQ(document.Count("w"), 3);
  EXPECT_EQ(document.ArrayCount("w", 2), 2);
  EXPECT_EQ(document.Count("o"), 2);
  EXPECT_EQ(document.ArrayCount("o"), 0);
  EXPECT_EQ(document.GetText("k3"), "last");
  EXPECT_EQ(document.GetText("w[2]"), "3");
  // Writing keeps the first place of a repeated name, with its last value.
  EXPECT_NE(document.ToText().find(",\"k3\":\"last\",\"k4\":4,"), Text::npos);
}

TEST(CompactJsonTest, CopiesShareTheDocumentAcrossItsFirstChange) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":{"b":[1,2]}})"));
  JsonDocument shared = document;
  EXPECT_EQ(shared.GetText("a.b[1]"), "2");
  shared.Push("3", "a.b", true);  // builds the general tree for both
  EXPECT_EQ(document.Count("a.b"), 3);
  EXPECT_EQ(document.ToText(), R"({"a":{"b":[1,2,3]}})");
}

TEST(CompactJsonTest, ReaderKeepsNamesInOrderWithRepeats) {
  const auto json = CompactJson::Read(R"({"a":1,"b":{},"a":"x"})");
  ASSERT_TRUE(json);
  ASSERT_EQ(json->Size(json->Root()), 3u);
  EXPECT_EQ(json->Utf8(json->MemberName(json->Root(), 2)), "a");
  const auto a = json->Member(json->Root(), "a");
  ASSERT_NE(a, CompactJson::kNone);
  EXPECT_EQ(json->Utf8(a), "x");
  EXPECT_EQ(json->Member(json->Root(), "c"), CompactJson::kNone);
}

}  // namespace
}  // namespace bv
