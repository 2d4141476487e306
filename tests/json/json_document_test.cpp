/*
 * Reads JsonDocument by path and checks the answers for good, malformed and missing paths, for
 * numbers as text and for failed parses. Two kinds of absence run through the tests: a path whose
 * parent exists but whose last step finds nothing is Missing, and one that already fails before
 * its last step, or is no valid path, is Other. The last tests cover what a new Parse discards and
 * how copies share one document until one of them parses or is destroyed.
 */
#include "json/json_document.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"

namespace bv {
namespace {

const Text kPlayInfo = R"({"code":0,"data":{"accept_quality":[80,64,32],"title":"abc"}})";

TEST(JsonDocumentTest, NewDocumentIsAnEmptyObject) {
  // A document is usable before any Parse: it starts as an empty object, not as the null that a
  // failed Parse leaves.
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
    // Stays 0 for "data" as well: an object counts through its "length" member, and this one has
    // none.
    int count = 0;
    JsonType type;
  } cases[] = {
      {.path = "code", .text = "0", .type = JsonType::Number},
      {.path = "data",
       .text = R"({"accept_quality":[80,64,32],"title":"abc"})",
       .type = JsonType::Object},
      {.path = "data.accept_quality", .text = "[80,64,32]", .count = 3, .type = JsonType::Array},
      {.path = "data.accept_quality[1]", .text = "64", .type = JsonType::Number},
      {.path = "data.accept_quality[7]", .text = "", .type = JsonType::Missing},
      {.path = "data.title", .text = "abc", .type = JsonType::String},
      {.path = "data.missing", .text = "", .type = JsonType::Missing},
      {.path = "data.missing.below", .text = "", .type = JsonType::Other},  // parent missing
      {.path = "data.missing[0]", .text = "", .type = JsonType::Other},
      // No members on plain values.
      {.path = "data.title.length", .text = "", .type = JsonType::Missing},
      {.path = "code.x.y", .text = "", .type = JsonType::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(document.Count(c.path), c.count) << c.path;
    EXPECT_EQ(document.TypeOf(c.path), c.type) << c.path;
  }
  // With true the value comes as JSON, so a string keeps its quotes. A missing value is empty text
  // in both forms and not "null".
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
  // The same document answers a good path first, so the empty answers below come from the paths
  // and not from the data.
  ASSERT_EQ(document.GetText("a.b[1].c"), "2");
  // "1" belongs here although the document has a member of that name: a bare digit is no name in a
  // path, and that member is reached as "[1]".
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
  // The parent a.b[0] exists and is the number 1, so an index on it is Missing and not Other.
  EXPECT_EQ(document.TypeOf("a.b[0][0]"), JsonType::Missing);
}

TEST(JsonDocumentTest, RootArrayPaths) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"([10,[20,30],{"k":"v"}])"));
  EXPECT_EQ(document.GetText("[0]"), "10");
  EXPECT_EQ(document.GetText("[1][1]"), "30");
  EXPECT_EQ(document.GetText("[2].k"), "v");
  // Without a path the root itself is asked.
  EXPECT_EQ(document.Count(), 3);
  EXPECT_EQ(document.Count("[1]"), 2);
  EXPECT_EQ(document.TypeOf(), JsonType::Array);
  // TypeOf always joins with ".", which is no path before "[".
  EXPECT_EQ(document.TypeOf("[1]"), JsonType::Other);
  // An empty path makes the root the array to take the item from; with "[1]" the item comes from
  // the inner array, so index 0 there is 20.
  EXPECT_EQ(document.GetItemText(1, "", true), "[20,30]");
  EXPECT_EQ(document.GetItemText(0, "[1]"), "20");
  EXPECT_EQ(document.GetItemText(-1), "");
}

// An element read as an item answers exactly as its path does, also for member
// names whose bytes do not convert (each becomes U+FFFD) and for paths that hold
// what no path holds.
TEST(JsonDocumentTest, ItemsAnswerAsTheirPathsDo) {
  JsonDocument document;
  // The member names hold raw bytes on purpose: two 0xFF, and a 0x81 that has no second byte
  // because the quote follows it.
  ASSERT_TRUE(
      document.Parse("{\"data\":{\"durl\":[{\"url\":\"u\"}],"
                     "\"from\xff\xff\":[1,2],\"x\x81\":[\"a\",\"b\"]}}"));
  const struct {
    const char* name;
    std::string path;
    int index;
    const char* item;  // as JSON
  } cases[] = {
      {.name = "plain", .path = "data.durl", .index = 0, .item = R"({"url":"u"})"},
      {.name = "bytes that are no character", .path = "data.from\xff\xff", .index = 1, .item = "2"},
      // A NUL is no part of a path: what follows it is not cut off, the path names
      // nothing.
      {.name = "a NUL in the path",
       .path = std::string("data.durl") + std::string(3, '\0') + "[0].url",
       .index = 0,
       .item = ""},
      // A lead byte reads the "[" after it as the second byte of its character.
      {.name = "a lead byte at the end", .path = "data.x\x81", .index = 0, .item = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The joined path is the reference: the index goes in brackets straight after the path, so a
    // lead byte at its end takes the "[" with it.
    const std::string element = c.path + "[" + std::to_string(c.index) + "]";
    EXPECT_EQ(AnsiToUtf8(document.GetItemText(c.index, c.path, true)), c.item);
    // Both the JSON form and the plain form must agree, even where joining changes how the last
    // byte of the path reads.
    EXPECT_EQ(document.GetItemText(c.index, c.path, true), document.GetText(element, true));
    EXPECT_EQ(document.GetItemText(c.index, c.path), document.GetText(element));
  }
  // The root is an object: "[0]" names no element of it.
  EXPECT_EQ(document.GetItemText(0, ""), "");
  // Adding the NUL as a char keeps it in the string; inside a literal passed to std::string it
  // would end the text there.
  const std::string withNul = std::string("data.durl") + '\0' + "x";
  // The "data.durl" before the NUL would be an array with one item, so Other and a count of 0 show
  // that the path was not cut short.
  EXPECT_EQ(document.TypeOf(withNul), JsonType::Other);
  EXPECT_EQ(document.GetText(withNul, true), "");
  EXPECT_EQ(document.Count(withNul), 0);
}

TEST(JsonDocumentTest, NumbersAsText) {
  JsonDocument document;
  // GetText writes a number with 13 significant digits, while GetNumber keeps the full double:
  // "sum" reads as 0.3 but still equals 0.30000000000000004. With 12 digits "twelve" stays plain,
  // and 1e13 needs 14, so it turns to an exponent.
  ASSERT_TRUE(document.Parse(
      R"({"twelve":123456789012,"tenth":0.1,"half":2.5,"sum":0.30000000000000004,)"
      R"("big":12345678901234567890,"neg":-80,"huge":1e13,"str":" 12.5 ","hex":"0x1F",)"
      R"("word":"abc","yes":true,"no":false,"none":null})"));
  // Values that are not numbers convert too: a string may have spaces around it or be hexadecimal,
  // true is 1, and a word, false or null is 0.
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
  // "null" is valid JSON and is refused all the same. The others are empty, cut off, followed by
  // extra text, or script syntax that JSON does not allow.
  for (const char* text : {"", "   ", "null", "{", "[1,]", "{\"a\":1} x", "{'a':1}", "{a:1}",
                           "function(){}", "[1]]"}) {
    JsonDocument document;
    EXPECT_FALSE(document.Parse(text)) << text;
    EXPECT_EQ(document.GetText("a"), "") << text;
    EXPECT_EQ(document.Count(), 0) << text;
    // The root is now null: it is Missing itself, and "a" below it is Other because its parent is
    // absent.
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
  // A failed Parse also drops the earlier content instead of keeping it, unlike SetRoot.
  EXPECT_FALSE(document.Parse("oops"));
  EXPECT_EQ(document.GetText("b"), "");
}

TEST(JsonDocumentTest, CopiesShareUntilOneParses) {
  JsonDocument first;
  ASSERT_TRUE(first.Parse(R"({"a":1})"));
  JsonDocument second = first;
  // EngineObject gives one more reference to the same document, so the edit made through second
  // shows in first and third.
  const JsonDocument third = first.EngineObject();
  second.SetText("b", "two");
  EXPECT_EQ(first.GetText("b"), "two");
  EXPECT_EQ(third.GetText("b"), "two");

  // Parse gives second a document of its own. From here its edits stay out of first, and the old
  // members are gone from second.
  ASSERT_TRUE(second.Parse(R"({"c":3})"));
  second.SetText("d", "four");
  EXPECT_EQ(first.GetText("c"), "");
  EXPECT_EQ(first.GetText("d"), "");
  EXPECT_EQ(first.GetText("b"), "two");
  EXPECT_EQ(second.GetText("a"), "");

  first.Destroy();
  EXPECT_FALSE(first.HasEngine());
  // After Destroy the object cannot be revived by Parse, and ToText is empty instead of the "null"
  // of a failed parse.
  EXPECT_FALSE(first.Parse(R"({"a":1})"));
  EXPECT_EQ(first.GetText("a"), "");
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(first.ToText(), "");
  EXPECT_EQ(third.GetText("b"), "two");  // the other reference keeps the document
}

}  // namespace
}  // namespace bv
