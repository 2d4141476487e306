#include <gtest/gtest.h>

#include "json/json_document.h"

namespace bv {
namespace {

Text Nested(std::size_t depth, std::string_view inner = "1") {
  return Text(depth, '[') + Text(inner) + Text(depth, ']');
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
