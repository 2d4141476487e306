#include "json/json_document.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"

namespace bv {
namespace {

const Text kPlayInfo = R"({"code":0,"data":{"accept_quality":[80,64,32],"title":"abc"}})";

Text Nested(std::size_t depth, std::string_view inner = "1") {
  return Text(depth, '[') + Text(inner) + Text(depth, ']');
}

TEST(JsonDocumentTest, NewDocumentIsAnEmptyObject) {
  const JsonDocument document;
  EXPECT_EQ(document.GetText("code"), "");
  EXPECT_EQ(document.Count(), 0);
  EXPECT_EQ(document.TypeOf(), JsonType::Object);
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonDocumentTest, QueriesByPath) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(kPlayInfo));
  const struct {
    const char* path;
    const char* text;
    int count;
    JsonType type;
  } cases[] = {
      {"code", "0", 0, JsonType::Number},
      {"data", R"({"accept_quality":[80,64,32],"title":"abc"})", 0, JsonType::Object},
      {"data.accept_quality", "[80,64,32]", 3, JsonType::Array},
      {"data.accept_quality[1]", "64", 0, JsonType::Number},
      {"data.accept_quality[7]", "", 0, JsonType::Missing},
      {"data.title", "abc", 0, JsonType::String},
      {"data.missing", "", 0, JsonType::Missing},
      {"data.missing.below", "", 0, JsonType::Other},  // parent missing
      {"data.missing[0]", "", 0, JsonType::Other},
      {"data.title.length", "", 0, JsonType::Missing},  // no members on plain values
      {"code.x.y", "", 0, JsonType::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(document.Count(c.path), c.count) << c.path;
    EXPECT_EQ(document.TypeOf(c.path), c.type) << c.path;
  }
  EXPECT_EQ(document.GetText("data.title", true), "\"abc\"");
  EXPECT_EQ(document.GetText("data.missing", true), "");
  EXPECT_EQ(document.GetJson("data.accept_quality"), "[80,64,32]");
  EXPECT_TRUE(document.Exists("data.title"));
  EXPECT_FALSE(document.Exists("data.missing.below"));
}

// Paths come from outside in places; whatever they hold, the answer is a missing
// value and never a crash.
TEST(JsonDocumentTest, MalformedPathsAreMissingValues) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":{"b":[1,{"c":2}]},"1":"one"})"));
  ASSERT_EQ(document.GetText("a.b[1].c"), "2");
  for (const char* path :
       {"",        ".",      "a.",      "a..b",    "a[",     "a.b[",
        "a.b[]",   "a.b[x]", "a.b[-1]", "a.b[1",   "a.b]1[", "a.b[99999999999999999999999]",
        "a b",     "1",      "a.1",     "a.b.[0]", "[",      "]",
        "a.b[0]x", "a/b",    "a[\"b\"]"}) {
    EXPECT_EQ(document.GetText(path), "") << path;
    EXPECT_EQ(document.GetText(path, true), "") << path;
    EXPECT_EQ(document.GetNumber(path), 0) << path;
    EXPECT_FALSE(document.Exists(path)) << path;
  }
  EXPECT_EQ(document.GetText("[1]"), "one");  // an index on an object names its member
  EXPECT_EQ(document.TypeOf("a.b[0][0]"), JsonType::Missing);
}

TEST(JsonDocumentTest, RootArrayPaths) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"([10,[20,30],{"k":"v"}])"));
  EXPECT_EQ(document.GetText("[0]"), "10");
  EXPECT_EQ(document.GetText("[1][1]"), "30");
  EXPECT_EQ(document.GetText("[2].k"), "v");
  EXPECT_EQ(document.Count(), 3);
  EXPECT_EQ(document.Count("[1]"), 2);
  EXPECT_EQ(document.TypeOf(), JsonType::Array);
  // TypeOf always joins with ".", which is no path before "[".
  EXPECT_EQ(document.TypeOf("[1]"), JsonType::Other);
  EXPECT_EQ(document.GetItemText(1, "", true), "[20,30]");
  EXPECT_EQ(document.GetItemText(0, "[1]"), "20");
  EXPECT_EQ(document.GetItemText(-1), "");
}

// An element read as an item answers exactly as its path does, also for member
// names whose bytes do not convert (each becomes U+FFFD) and for paths that hold
// what no path holds.
TEST(JsonDocumentTest, ItemsAnswerAsTheirPathsDo) {
  JsonDocument document;
  ASSERT_TRUE(
      document.Parse("{\"data\":{\"durl\":[{\"url\":\"u\"}],"
                     "\"from\xff\xff\":[1,2],\"x\x81\":[\"a\",\"b\"]}}"));
  const struct {
    const char* name;
    std::string path;
    int index;
    const char* item;  // as JSON
  } cases[] = {
      {"plain", "data.durl", 0, R"({"url":"u"})"},
      {"bytes that are no character", "data.from\xff\xff", 1, "2"},
      // A NUL is no part of a path: what follows it is not cut off, the path names
      // nothing.
      {"a NUL in the path", std::string("data.durl") + std::string(3, '\0') + "[0].url", 0, ""},
      // A lead byte reads the "[" after it as the second byte of its character.
      {"a lead byte at the end", "data.x\x81", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string element = c.path + "[" + std::to_string(c.index) + "]";
    EXPECT_EQ(AnsiToUtf8(document.GetItemText(c.index, c.path, true)), c.item);
    EXPECT_EQ(document.GetItemText(c.index, c.path, true), document.GetText(element, true));
    EXPECT_EQ(document.GetItemText(c.index, c.path), document.GetText(element));
  }
  // The root is an object: "[0]" names no element of it.
  EXPECT_EQ(document.GetItemText(0, ""), "");
  const std::string withNul = std::string("data.durl") + '\0' + "x";
  EXPECT_EQ(document.TypeOf(withNul), JsonType::Other);
  EXPECT_EQ(document.GetText(withNul, true), "");
  EXPECT_EQ(document.Count(withNul), 0);
}

TEST(JsonDocumentTest, NumbersAsText) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(
      R"({"twelve":123456789012,"tenth":0.1,"half":2.5,"sum":0.30000000000000004,)"
      R"("big":12345678901234567890,"neg":-80,"huge":1e13,"str":" 12.5 ","hex":"0x1F",)"
      R"("word":"abc","yes":true,"no":false,"none":null})"));
  const struct {
    const char* path;
    const char* text;
    double number;
  } cases[] = {
      {"twelve", "123456789012", 123456789012.0},
      {"tenth", "0.1", 0.1},
      {"half", "2.5", 2.5},
      {"sum", "0.3", 0.30000000000000004},
      {"big", "1.234567890123e+19", 12345678901234567890.0},
      {"neg", "-80", -80},
      {"huge", "1e+13", 1e13},
      {"str", " 12.5 ", 12.5},
      {"hex", "0x1F", 31},
      {"word", "abc", 0},
      {"yes", "true", 1},
      {"no", "false", 0},
      {"none", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(document.GetNumber(c.path), c.number) << c.path;
  }
}

TEST(JsonDocumentTest, FailedParseLeavesNothing) {
  for (const char* text : {"", "   ", "null", "{", "[1,]", "{\"a\":1} x", "{'a':1}", "{a:1}",
                           "function(){}", "[1]]"}) {
    JsonDocument document;
    EXPECT_FALSE(document.Parse(text)) << text;
    EXPECT_EQ(document.GetText("a"), "") << text;
    EXPECT_EQ(document.Count(), 0) << text;
    EXPECT_EQ(document.TypeOf(), JsonType::Missing) << text;
    EXPECT_EQ(document.TypeOf("a"), JsonType::Other) << text;
    EXPECT_EQ(document.ToText(), "null") << text;
  }
}

TEST(JsonDocumentTest, SecondParseForgetsTheFirst) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":1})"));
  document.SetText("added", "x");
  ASSERT_TRUE(document.Parse(R"({"b":2})"));
  EXPECT_EQ(document.GetText("a"), "");
  EXPECT_EQ(document.GetText("added"), "");
  EXPECT_EQ(document.GetText("b"), "2");
  EXPECT_FALSE(document.Parse("oops"));
  EXPECT_EQ(document.GetText("b"), "");
}

TEST(JsonDocumentTest, CopiesShareUntilOneParses) {
  JsonDocument first;
  ASSERT_TRUE(first.Parse(R"({"a":1})"));
  JsonDocument second = first;
  const JsonDocument third = first.EngineObject();
  second.SetText("b", "two");
  EXPECT_EQ(first.GetText("b"), "two");
  EXPECT_EQ(third.GetText("b"), "two");

  ASSERT_TRUE(second.Parse(R"({"c":3})"));
  second.SetText("d", "four");
  EXPECT_EQ(first.GetText("c"), "");
  EXPECT_EQ(first.GetText("d"), "");
  EXPECT_EQ(first.GetText("b"), "two");
  EXPECT_EQ(second.GetText("a"), "");

  first.Destroy();
  EXPECT_FALSE(first.HasEngine());
  EXPECT_FALSE(first.Parse(R"({"a":1})"));
  EXPECT_EQ(first.GetText("a"), "");
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(first.ToText(), "");
  EXPECT_EQ(third.GetText("b"), "two");  // the other reference keeps the document
}

TEST(JsonDocumentTest, ToTextKeepsOrderAndEscapesLikeTheScript) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(
      R"({"z":1,"a":[true,null,"s",{}],"m":{"k":1.5,"e":[]},"s":"q\"b\\c\u0001\u007f\u00ad\u2028\t\/\u0600\ufeff\uffff x"})"));
  EXPECT_EQ(
      document.ToText(),
      R"({"z":1,"a":[true,null,"s",{}],"m":{"k":1.5,"e":[]},"s":"q\"b\\c\u0001\u007f\u00ad\u2028\t/\u0600\ufeff\uffff x"})");
  EXPECT_EQ(document.Keys(), (std::vector<Text>{"z", "a", "m", "s"}));
  EXPECT_EQ(document.Keys("a"), (std::vector<Text>{"0", "1", "2", "3"}));
  EXPECT_EQ(document.Keys("missing"), std::vector<Text>{});

  // A repeated member keeps its first place and its last value.
  ASSERT_TRUE(document.Parse(R"({"a":1,"b":2,"a":3})"));
  EXPECT_EQ(document.ToText(), R"({"a":3,"b":2})");

  ASSERT_TRUE(document.Parse("[1e21,1e-7,100,0.000001,-0.0,123456789012345680000,-2.5e-9]"));
  EXPECT_EQ(document.ToText(), "[1e+21,1e-7,100,0.000001,0,123456789012345680000,-2.5e-9]");
}

TEST(JsonDocumentTest, ChineseTextRoundTrip) {
  // The second character's trail byte is a backslash: the text must become UTF-8
  // before the JSON reader sees it.
  const Text title = Utf8ToAnsi("中文标题") + "\x81\x5C";
  const Text json = "{\"" + Utf8ToAnsi("标题") + "\":\"" + title + "\"}";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(json));
  EXPECT_EQ(document.GetText(Utf8ToAnsi("标题")), title);
  EXPECT_EQ(document.ToText(), json);
  EXPECT_EQ(document.Keys(), std::vector<Text>{Utf8ToAnsi("标题")});

  ASSERT_TRUE(document.Parse(R"({"s":"\u4e2d\ud83d\ude00"})"));
  EXPECT_EQ(document.GetText("s"), Utf8ToAnsi("中") + "?");  // no code page 936 form
}

TEST(JsonDocumentTest, SetTextKeepsBackslashesRaw) {
  JsonDocument document;
  document.SetText("p", R"(a\u4e2d\b)");
  document.SetText("o", "", true);
  document.SetText("list", "[1,2]", true);
  document.SetText("bad", "[1,", true);
  document.SetText("missing.below", "x");
  EXPECT_EQ(document.ToText(), R"({"p":"a\u4e2d\b","o":{},"list":[1,2]})");
  EXPECT_EQ(document.Count("list"), 2);

  // A U+2400 that arrives in data is written as a backslash as well.
  ASSERT_TRUE(document.Parse(R"({"s":"x\u2400y"})"));
  EXPECT_EQ(document.ToText(), R"({"s":"x\y"})");

  // Long values full of backslashes keep every one of them.
  Text escapes;
  for (int i = 0; i < 50000; ++i) escapes += R"(\u2400)";
  ASSERT_TRUE(document.Parse(R"({"s":")" + escapes + R"("})"));
  EXPECT_EQ(document.ToText(), R"({"s":")" + std::string(50000, '\\') + R"("})");
  document.SetText("s", std::string(50000, '\\') + "x");
  EXPECT_EQ(document.ToText(), R"({"s":")" + std::string(50000, '\\') + R"(x"})");
}

TEST(JsonDocumentTest, Setters) {
  JsonDocument document;
  document.SetNumber("n", 0.1 + 0.2);  // stored as its "%.13g" text
  document.SetNumber("inf", 1.0 / 0.0);
  document.SetExpression("e", R"({"k":[1,2]})");
  document.SetExpression("e.k[3]", "4");  // the gap reads as null
  document.SetExpression("bad", "1 +");
  document.Push("x", "list");
  document.Push(R"({"y":1})", "list", true);
  document.Push("[", "list", true);
  EXPECT_EQ(document.ToText(), R"({"n":0.3,"e":{"k":[1,2,null,4]},"list":["x",{"y":1}]})");
  EXPECT_EQ(document.GetText("list[1].y"), "1");

  document.Remove("e.k[0]");  // deleting an element leaves a hole
  document.Remove("n");
  document.RemoveElement("e.k[2]");
  document.RemoveElement("list");
  EXPECT_EQ(document.ToText(), R"({"e":{"k":[null,2,4]},"list":["x",{"y":1}]})");
  EXPECT_EQ(document.TypeOf("e.k[0]"), JsonType::Missing);

  document.Reset(JsonType::Array);
  document.SetItem(0, "a");
  document.SetItem(1, "[true]", true);
  document.Push("z");
  document.SetItem(-1, "ignored");
  EXPECT_EQ(document.ToText(), R"(["a",[true],"z"])");
  document.RemoveItem(1);
  document.RemoveItem(9);
  EXPECT_EQ(document.ToText(), R"(["a","z"])");

  document.SetRoot(R"({"r":1})", true);
  document.SetRoot("{", true);
  EXPECT_EQ(document.GetText("r"), "1");
  document.Reset(JsonType::String);
  EXPECT_EQ(document.GetText("r"), "1");
  document.Clear();
  EXPECT_EQ(document.ToText(), "{}");
  document.SetRoot("plain");
  EXPECT_EQ(document.ToText(), R"("plain")");
}

TEST(JsonDocumentTest, ObjectsAreIndependentCopies) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(kPlayInfo));
  JsonDocument data = document.GetObject("data");
  EXPECT_EQ(data.GetText("accept_quality[2]"), "32");
  data.SetText("title", "changed");
  EXPECT_EQ(document.GetText("data.title"), "abc");

  const JsonDocument item = document.GetItemObject(0, "data.accept_quality");
  EXPECT_EQ(item.ToText(), "80");
  EXPECT_EQ(document.GetObject("data.missing").TypeOf(), JsonType::Missing);
}

TEST(JsonDocumentTest, CountOfObjectsAndPlainValues) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"o":{"length":3},"t":{"length":"3"},"s":"abc","n":5,"z":null})"));
  EXPECT_EQ(document.Count("o"), 3);
  for (const char* path : {"t", "s", "n", "z", "missing", "z.x"})
    EXPECT_EQ(document.Count(path), 0) << path;
}

TEST(JsonDocumentTest, ArrayCountTakesOnlyRealArraysUpToTheCap) {
  Text many = "[0";
  for (int i = 1; i < kMaxOutsideItems + 10; ++i) many += ",0";
  many += "]";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"a":[1,2,3],"e":[],"o":{"length":2147483647},"n":2147483647,)"
                             R"("s":"abc","z":null,"many":)" +
                             many + "}"));
  struct Case {
    const char* path;
    int cap;
    int count;
  };
  const Case cases[] = {
      {.path = "a", .cap = kMaxOutsideItems, .count = 3},
      {.path = "e", .cap = kMaxOutsideItems, .count = 0},
      {.path = "o", .cap = kMaxOutsideItems, .count = 0},  // an outside "length" is never a count
      {.path = "n", .cap = kMaxOutsideItems, .count = 0},
      {.path = "s", .cap = kMaxOutsideItems, .count = 0},
      {.path = "z", .cap = kMaxOutsideItems, .count = 0},
      {.path = "missing", .cap = kMaxOutsideItems, .count = 0},
      {.path = "many", .cap = kMaxOutsideItems, .count = kMaxOutsideItems},
      {.path = "a", .cap = 2, .count = 2},
      {.path = "a", .cap = 0, .count = 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(document.ArrayCount(c.path, c.cap), c.count) << c.path << " cap " << c.cap;
  EXPECT_EQ(document.ArrayCount("many"), kMaxOutsideItems);
}

TEST(JsonDocumentTest, NestingIsBounded) {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(Nested(kMaxJsonDepth)));
  EXPECT_FALSE(document.Parse(Nested(kMaxJsonDepth + 1)));
  EXPECT_FALSE(document.Parse(Text(200000, '[')));
  EXPECT_FALSE(document.Parse(Nested(200000)));
  EXPECT_FALSE(document.Parse(Text(100000, '{') + "\"a\":1"));

  // Storing keeps the whole document within the bound as well.
  document.Clear();
  document.SetExpression("a", Nested(kMaxJsonDepth - 1));
  EXPECT_EQ(document.TypeOf("a"), JsonType::Array);
  document.SetExpression("b", Nested(kMaxJsonDepth));
  EXPECT_EQ(document.TypeOf("b"), JsonType::Missing);
  document.Push(Nested(kMaxJsonDepth - 1), "c", true);
  EXPECT_EQ(document.TypeOf("c"), JsonType::Missing);

  Text deepPath = "a";
  for (std::size_t i = 0; i + 1 < kMaxJsonDepth; ++i) deepPath += "[0]";
  EXPECT_EQ(document.GetText(deepPath), "1");
  EXPECT_EQ(document.ToText().size(), 2 * kMaxJsonDepth + 5);
}

// Wide objects are looked up through an index of their members; every change to
// the document must show in the answers that follow.
TEST(JsonDocumentTest, WideObjectsAnswerAfterEveryChange) {
  Text json = "{\"data\":{";
  for (int i = 0; i < 100; ++i) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  json += "\"list\":[{\"id\":7}]}}";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(json));
  const JsonDocument copy = document;
  EXPECT_EQ(document.GetText("data.k0"), "0");
  EXPECT_EQ(document.GetText("data.k99"), "99");
  EXPECT_EQ(document.GetText("data.list[0].id"), "7");
  EXPECT_EQ(document.TypeOf("data.k100"), JsonType::Missing);

  document.SetText("data.k100", "new");
  EXPECT_EQ(copy.GetText("data.k100"), "new");
  document.Remove("data.k0");
  EXPECT_EQ(copy.TypeOf("data.k0"), JsonType::Missing);
  EXPECT_EQ(copy.GetText("data.k1"), "1");
  document.SetExpression("data", R"({"k1":"x"})");
  EXPECT_EQ(copy.GetText("data.k1"), "x");
  EXPECT_EQ(copy.TypeOf("data.k2"), JsonType::Missing);
  document.Clear();
  EXPECT_EQ(copy.TypeOf("data"), JsonType::Missing);
}

// Small objects find a repeated name by comparing names, wide ones through an
// index made when they grow past a few members: a name repeated on either side of
// that moment, or named before it and repeated after, keeps its first place and
// takes its last value.
TEST(JsonDocumentTest, RepeatedNamesAroundTheIndexedWidth) {
  struct Case {
    int members;     // distinct names m0.. in the text, each first with its index
    int repeatedAt;  // after this many members, m0 and the last name so far come again
  };
  const Case cases[] = {{1, 1},   {3, 2},   {15, 15}, {16, 16}, {17, 16},
                        {17, 17}, {18, 17}, {40, 3},  {40, 39}};
  for (const Case& c : cases) {
    Text json = "{";
    Text expected = "{";
    const int last = c.repeatedAt - 1;  // the name repeated last, after m0
    for (int i = 0; i < c.members; ++i) {
      const Text name = "\"m" + std::to_string(i) + "\":";
      json += (i ? "," : "") + name + std::to_string(i);
      if (i == last) json += ",\"m0\":-1,\"m" + std::to_string(i) + "\":-2";
      const Text value = i == last ? "-2" : i == 0 ? "-1" : std::to_string(i);
      expected += (i ? "," : "") + name + value;
    }
    json += "}";
    expected += "}";
    JsonDocument document;
    ASSERT_TRUE(document.Parse(json)) << json;
    EXPECT_EQ(document.ToText(), expected) << json;
    EXPECT_EQ(document.Keys().size(), static_cast<std::size_t>(c.members)) << json;
  }
}

// Objects inside objects, each level a big first member followed by many more:
// every member lands at its level, in the text's order.
TEST(JsonDocumentTest, NestedObjectsWithManyMembers) {
  constexpr int kLevels = 40;
  constexpr int kMembers = 300;
  Text members;
  for (int i = 0; i < kMembers; ++i)
    members += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  Text json;
  for (int level = 0; level < kLevels; ++level) json += "{\"a\":";
  json += "\"" + Text(10000, 'x') + "\"";
  for (int level = 0; level < kLevels; ++level) json += members + ",\"k0\":-1}";

  JsonDocument document;
  ASSERT_TRUE(document.Parse(json));
  Text path = "a";
  for (int level = 1; level < kLevels; ++level) {
    EXPECT_EQ(document.GetText(path + ".k299"), "299");
    EXPECT_EQ(document.GetText(path + ".k0"), "-1");  // a repeated name keeps its last value
    path += ".a";
  }
  EXPECT_EQ(document.GetText(path), Text(10000, 'x'));
  const std::vector<Text> keys = document.Keys();
  ASSERT_EQ(keys.size(), kMembers + 1u);
  EXPECT_EQ(keys.front(), "a");
  EXPECT_EQ(keys[1], "k0");
  EXPECT_EQ(keys.back(), "k299");
}

}  // namespace
}  // namespace bv
