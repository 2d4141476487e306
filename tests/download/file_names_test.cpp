#include "download/file_names.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"
#include "test_text.h"
#include "util/percent_encoding.h"

namespace bv {
namespace {

using test::Ansi;

TEST(TitleFormsTest, EncodedAndCleanTitles) {
  EXPECT_EQ(EncodedTitle("ab"), "%61%62");
  EXPECT_EQ(EncodedTitle(""), "");
  EXPECT_EQ(EncodedTitle("a/b"), "%61%2F%62");
  const Text trailBar = "\x81\x7C";  // a double-byte character whose trail byte is '|'
  const std::pair<Text, Text> cases[] = {
      {"a/b:c\\d?", "abcd"},
      {"a/b:c\\d?e\"", "abcde"},
      {"*<x>|", "x"},
      {Ansi(u8"100%好评"), Ansi(u8"100好评")},
      {Ansi(u8"第1话"), Ansi(u8"第1话")},
      {"a b$(touch x)`y`'z'", "a b$(touch x)`y`'z'"},  // nothing else changes
      {trailBar + "|", trailBar},
      {"a\nb\tc\x1b[31md\x7f", "abc[31md"},  // control characters
  };
  for (const auto& [title, clean] : cases)
    EXPECT_EQ(CleanTitle(EncodedTitle(title)), clean) << title;
}

TEST(FileNamesTest, JoinedAndOutputNames) {
  const Text cache = "/p/cache/";
  EXPECT_EQ(CacheFolder("/p"), cache);
  EXPECT_EQ(OutputFolder("/p"), "/p/moive/");
  EXPECT_EQ(StreamFilePathIn(cache, "d1", StreamStage::Video), "/p/cache/d1.m4s");
  EXPECT_EQ(StreamFilePathIn(cache, "d1", StreamStage::Audio), "/p/cache/d1_audio.m4s");
  EXPECT_EQ(DigestName("%61"), Md5Hex("%61"));

  const Text title = EncodedTitle("a/b");
  EXPECT_EQ(OutputFilePath("/p/moive/", title, "", false), "/p/moive/ab.mp4");
  EXPECT_EQ(OutputFilePath("/p/moive/", title, "", true), "/p/moive/ab-.mp4");
  EXPECT_EQ(OutputFilePath("/p/moive/", title, EncodedLabel(Ansi(u8"第1话")), true),
            Ansi(u8"/p/moive/ab-第1话.mp4"));
}

TEST(FileNamesTest, TitlesThatCleanToNoNameUseTheItemsId) {
  for (const Text& title : {Text(""), Text("."), Text(".."), Text("/"), Text("\n\r"), Text("./")}) {
    const Text encoded = EncodedTitle(title);
    // Named after the item, so two such items never share a name.
    EXPECT_EQ(OutputFilePath("/o/", encoded, "", false, "BV1xx411c7mD"), "/o/BV1xx411c7mD.mp4")
        << title;
    EXPECT_EQ(OutputFilePath("/o/", encoded, EncodedLabel("1"), true, "ep317772"),
              "/o/ep317772-1.mp4")
        << title;
    // An id that names nothing either (it is cleaned as a title is) leaves the digest.
    EXPECT_EQ(OutputFilePath("/o/", encoded, "", false, "/.."), "/o/" + Md5Hex(encoded) + ".mp4")
        << title;
    EXPECT_EQ(OutputFilePath("/o/", encoded, "", false), "/o/" + Md5Hex(encoded) + ".mp4") << title;
  }
  EXPECT_EQ(OutputFilePath("/o/", EncodedTitle("..."), "", false, "BV1"), "/o/....mp4");
  EXPECT_EQ(OutputFilePath("/o/", EncodedTitle("a"), "", false, "BV1"), "/o/a.mp4");
}

TEST(FileNamesTest, PiecesAndTheTemporaryOutput) {
  EXPECT_EQ(SegmentFilePath("/w/", "d", 1), "/w/d.m4s");
  EXPECT_EQ(SegmentFilePath("/w/", "d", 2), "/w/d_2.m4s");
  EXPECT_EQ(SegmentFilePath("/w/", "d", 12), "/w/d_12.m4s");
  // Hidden, in the output's folder, of a fixed short length whatever the title.
  const Text output = "/o/" + Text(250, 'x') + ".mp4";
  EXPECT_EQ(TemporaryOutputPath(output), "/o/." + Md5Hex(output) + ".part.mp4");
  EXPECT_NE(TemporaryOutputPath("/o/a.mp4"), TemporaryOutputPath("/o/b.mp4"));
}

TEST(FileNamesTest, LongTitlesStayWithinTheFileNameLimit) {
  Text longTitle;
  for (int i = 0; i < 120; ++i) longTitle += Ansi(u8"长");
  const Text encoded = EncodedTitle(longTitle);
  const Text label = EncodedLabel(Ansi(u8"第12话"));
  for (const bool withLabel : {false, true}) {
    const Text path = OutputFilePath("/o/", encoded, label, withLabel);
    const std::string name = AnsiToUtf8(path.substr(3));
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    EXPECT_GT(name.size(), kMaxFileNameBytes - 3);  // cut by whole characters only
    EXPECT_TRUE(name.ends_with(withLabel ? AnsiToUtf8(Ansi(u8"-第12话.mp4")) : ".mp4"));
    // What is left of the title is whole characters from its start.
    const Text kept =
        path.substr(3, path.size() - 3 - (withLabel ? Ansi(u8"-第12话.mp4") : Text(".mp4")).size());
    EXPECT_EQ(longTitle.substr(0, kept.size()), kept);
    EXPECT_EQ(kept.size() % 2, 0u);
  }
  // A label too long on its own is cut as well; the title keeps the room left over.
  const Text hugeLabel = EncodedLabel(longTitle);
  const Text path = OutputFilePath("/o/", EncodedTitle("t"), hugeLabel, true);
  EXPECT_LE(AnsiToUtf8(path.substr(3)).size(), kMaxFileNameBytes);
  EXPECT_TRUE(path.starts_with("/o/t-" + longTitle.substr(0, 2)));
}

TEST(FileNamesTest, CutsAtCharacterBoundariesByUtf8Length) {
  const Text text = Ansi(u8"ab中文");
  EXPECT_EQ(CutToUtf8Length(text, 4), "ab");  // 中 takes three UTF-8 bytes
  EXPECT_EQ(CutToUtf8Length(text, 5), Ansi(u8"ab中"));
  EXPECT_EQ(CutToUtf8Length(text, 100), text);
  EXPECT_EQ(CutToUtf8Length(text, 0), "");
}

}  // namespace
}  // namespace bv
