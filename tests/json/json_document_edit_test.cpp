/*
 * Changes JsonDocument through its setters and removers and reads the result back, mostly as the
 * text ToText writes. The tests run long chains of edits on one document, so the order of the
 * calls matters: later expectations build on what earlier calls left. Input that cannot be stored
 * is mixed in with good input and must leave the document as it was.
 */
#include <gtest/gtest.h>

#include "json/json_document.h"
#include "net/code_pages.h"

namespace bv {
namespace {

const Text kPlayInfo = R"({"code":0,"data":{"accept_quality":[80,64,32],"title":"abc"}})";

TEST(JsonDocumentTest, ToTextKeepsOrderAndEscapesLikeTheScript) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(
      R"({"z":1,"a":[true,null,"s",{}],"m":{"k":1.5,"e":[]},"s":"q\"b\\c\u0001\u007f\u00ad\u2028\t\/\u0600\ufeff\uffff x"})"));
  // The escaped slash comes back plain, while the tab, U+007F, U+00AD and the other listed
  // characters come back as escapes.
  EXPECT_EQ(
      document.ToText(),
      R"({"z":1,"a":[true,null,"s",{}],"m":{"k":1.5,"e":[]},"s":"q\"b\\c\u0001\u007f\u00ad\u2028\t/\u0600\ufeff\uffff x"})");
  // Keys follow the order of the text, not the alphabet. An array answers with its indexes as
  // text, and a missing path with an empty list.
  EXPECT_EQ(document.Keys(), (std::vector<Text>{"z", "a", "m", "s"}));
  EXPECT_EQ(document.Keys("a"), (std::vector<Text>{"0", "1", "2", "3"}));
  EXPECT_EQ(document.Keys("missing"), std::vector<Text>{});

  // A repeated member keeps its first place and its last value.
  ASSERT_TRUE(document.Parse(R"({"a":1,"b":2,"a":3})"));
  EXPECT_EQ(document.ToText(), R"({"a":3,"b":2})");

  ASSERT_TRUE(document.Parse("[1e21,1e-7,100,0.000001,-0.0,123456789012345680000,-2.5e-9]"));
  // Numbers are written as JavaScript writes them: an exponent from 1e21 up and below 1e-6, plain
  // digits between, and no sign on zero.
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

  // The two surrogate escapes form one character, so a single "?" replaces both.
  ASSERT_TRUE(document.Parse(R"({"s":"\u4e2d\ud83d\ude00"})"));
  EXPECT_EQ(document.GetText("s"), Utf8ToAnsi("中") + "?");  // no code page 936 form
}

TEST(JsonDocumentTest, SetTextKeepsBackslashesRaw) {
  JsonDocument document;
  document.SetText("p", R"(a\u4e2d\b)");
  // With the last argument true the value is read as JSON. Empty text then gives an empty object,
  // "[1," stores nothing, and "missing.below" stores nothing because its parent does not exist.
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
  // Each pass adds the six characters of one escape, so 300,000 characters of input must come back
  // as 50,000 backslashes, none doubled or lost.
  for (int i = 0; i < 50000; ++i) escapes += R"(\u2400)";
  ASSERT_TRUE(document.Parse(R"({"s":")" + escapes + R"("})"));
  EXPECT_EQ(document.ToText(), R"({"s":")" + std::string(50000, '\\') + R"("})");
  document.SetText("s", std::string(50000, '\\') + "x");
  EXPECT_EQ(document.ToText(), R"({"s":")" + std::string(50000, '\\') + R"(x"})");
}

TEST(JsonDocumentTest, Setters) {
  JsonDocument document;
  document.SetNumber("n", 0.1 + 0.2);  // stored as its "%.13g" text
  // Infinity has no JSON form, so no "inf" member may appear below.
  document.SetNumber("inf", 1.0 / 0.0);
  document.SetExpression("e", R"({"k":[1,2]})");
  document.SetExpression("e.k[3]", "4");  // the gap reads as null
  document.SetExpression("bad", "1 +");
  // Pushing to a name that does not exist yet creates the array.
  document.Push("x", "list");
  document.Push(R"({"y":1})", "list", true);
  document.Push("[", "list", true);
  EXPECT_EQ(document.ToText(), R"({"n":0.3,"e":{"k":[1,2,null,4]},"list":["x",{"y":1}]})");
  EXPECT_EQ(document.GetText("list[1].y"), "1");

  document.Remove("e.k[0]");  // deleting an element leaves a hole
  document.Remove("n");
  // RemoveElement closes the gap where Remove does not: [hole,2,null,4] without index 2 is
  // [hole,2,4]. On "list", which is a member and not an array element, it changes nothing.
  document.RemoveElement("e.k[2]");
  document.RemoveElement("list");
  EXPECT_EQ(document.ToText(), R"({"e":{"k":[null,2,4]},"list":["x",{"y":1}]})");
  // The hole is written as null but still counts as missing.
  EXPECT_EQ(document.TypeOf("e.k[0]"), JsonType::Missing);

  document.Reset(JsonType::Array);
  document.SetItem(0, "a");
  document.SetItem(1, "[true]", true);
  document.Push("z");
  // An index below zero, like the 9 past the end further down, is ignored.
  document.SetItem(-1, "ignored");
  EXPECT_EQ(document.ToText(), R"(["a",[true],"z"])");
  document.RemoveItem(1);
  document.RemoveItem(9);
  EXPECT_EQ(document.ToText(), R"(["a","z"])");

  document.SetRoot(R"({"r":1})", true);
  // Text that does not parse keeps the old root, and so does a Reset to String.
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
  // Unlike a plain copy of a JsonDocument, which shares its content, GetObject gives a separate
  // tree, so the edit below must not reach the source.
  JsonDocument data = document.GetObject("data");
  EXPECT_EQ(data.GetText("accept_quality[2]"), "32");
  data.SetText("title", "changed");
  EXPECT_EQ(document.GetText("data.title"), "abc");

  const JsonDocument item = document.GetItemObject(0, "data.accept_quality");
  EXPECT_EQ(item.ToText(), "80");
  EXPECT_EQ(document.GetObject("data.missing").TypeOf(), JsonType::Missing);
}

}  // namespace
}  // namespace bv
