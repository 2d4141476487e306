/*
 * Checks the writing of an FFMETADATA file, the text form in which ffmpeg takes tags and chapters.
 * Escaping and date formatting are tested alone first, then together in one complete file. The
 * last test goes through chapter lists with gaps, overlaps or odd times and compares the blocks
 * that are written.
 */
#include "extras/media_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bv {
namespace {

TEST(MediaMetadataTest, ValuesAreEscaped) {
  struct Case {
    const char* value;
    const char* escaped;
  };
  const Case cases[] = {
      {"plain 标题 🎬", "plain 标题 🎬"},
      {"a=b;c#d\\e", "a\\=b\\;c\\#d\\\\e"},
      {"line one\nline two", "line one\\\nline two"},
      {"windows\r\nlines\rtoo", "windows\\\nlines\\\ntoo"},
      {"[CHAPTER]\n;FFMETADATA1", "[CHAPTER]\\\n\\;FFMETADATA1"},
      {"nul\x01\x7F gone", "nul gone"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeMetadataValue(c.value), c.escaped) << c.value;
}

TEST(MediaMetadataTest, DatesCarryTheirZone) {
  EXPECT_EQ(Iso8601Date(1584268892, kSiteZoneOffsetMinutes), "2020-03-15T18:41:32+08:00");
  EXPECT_EQ(Iso8601Date(1584268892, 0), "2020-03-15T10:41:32Z");
  EXPECT_EQ(Iso8601Date(0, 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Iso8601Date(1609430400, 8 * 60), "2021-01-01T00:00:00+08:00");  // the zone's new year
  // 2000 is divisible by 400 and so has a 29 February, unlike other full centuries.
  EXPECT_EQ(Iso8601Date(951782400, 0), "2000-02-29T00:00:00Z");
  // One second before 1970, moved back by 330 minutes. Days must be rounded down here; rounding
  // towards zero would land on 1 January.
  EXPECT_EQ(Iso8601Date(-1, -330), "1969-12-31T18:29:59-05:30");
  EXPECT_EQ(Iso8601Date(4102444799, 0), "2099-12-31T23:59:59Z");
}

TEST(MediaMetadataTest, TheWholeFile) {
  MediaTags tags;
  tags.title = "测试视频：第1集 = 开始";
  tags.artist = "UP主";
  tags.album = "合集";
  tags.description = "第一行\n第二行 #话题";
  tags.comment = "https://www.bilibili.com/video/BV1xx411c7XX?p=2";
  tags.publishedAt = 1584268892;
  // Given out of order on purpose: the file lists them by start time. The last one has the end 0,
  // and the video's 120'500 ms takes its place.
  const std::vector<Chapter> chapters = {
      {42'000, 95'000, "正文"}, {0, 42'000, "开头"}, {95'000, 0, "结尾; 感谢"}};
  EXPECT_EQ(WriteFfmetadata(tags, chapters, 120'500),
            ";FFMETADATA1\n"
            "title=测试视频：第1集 \\= 开始\n"
            "artist=UP主\n"
            "album=合集\n"
            "date=2020-03-15T18:41:32+08:00\n"
            "description=第一行\\\n第二行 \\#话题\n"
            "comment=https://www.bilibili.com/video/BV1xx411c7XX?p\\=2\n"
            "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=42000\ntitle=开头\n"
            "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=42000\nEND=95000\ntitle=正文\n"
            "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=95000\nEND=120500\ntitle=结尾\\; 感谢\n");
}

TEST(MediaMetadataTest, ChapterEdges) {
  struct Case {
    const char* name;
    std::vector<Chapter> chapters;
    std::int64_t durationMs;
    std::string blocks;
  };
  // Builds one expected block. The title line is missing when there is no title, as a bare
  // "title=" is not expected in the file.
  const auto block = [](const char* start, const char* end, const char* title) {
    return std::string("\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=") + start + "\nEND=" + end + "\n" +
           (title[0] != '\0' ? std::string("title=") + title + "\n" : "");
  };
  // Chapters that start at or after the end of the video go first, and the last one left is then
  // stretched to that end: with "late" and "later" gone, "a" runs to 60000 and not to its own
  // 10000. Where two start at 0, the first would run from 0 to 0 and is left out.
  const Case cases[] = {
      {.name = "no chapters", .chapters = {}, .durationMs = 60'000, .blocks = ""},
      {.name = "the last ends with the video, not its own end",
       .chapters = {{0, 10'000, "a"}, {10'000, 20'000, "b"}},
       .durationMs = 60'000,
       .blocks = block("0", "10000", "a") + block("10000", "60000", "b")},
      {.name = "chapters past the end are left out",
       .chapters = {{0, 10'000, "a"}, {60'000, 70'000, "late"}, {90'000, 95'000, "later"}},
       .durationMs = 60'000,
       .blocks = block("0", "60000", "a")},
      {.name = "without a duration the last ends at its own end",
       .chapters = {{5'000, 9'000, "a"}},
       .durationMs = 0,
       .blocks = block("5000", "9000", "a")},
      {.name = "an empty chapter is left out",
       .chapters = {{5'000, 5'000, "a"}},
       .durationMs = 0,
       .blocks = ""},
      {.name = "two chapters at one time: the first becomes empty",
       .chapters = {{0, 10'000, "a"}, {0, 20'000, "b"}},
       .durationMs = 30'000,
       .blocks = block("0", "30000", "b")},
      {.name = "a negative start is taken as zero; an empty title is left out",
       .chapters = {{-500, 3'000, ""}},
       .durationMs = 3'000,
       .blocks = block("0", "3000", "")},
  };
  // With no tags set, the header line stands alone before the chapters; an unset publishing time
  // gives no date line.
  for (const Case& c : cases)
    EXPECT_EQ(WriteFfmetadata({}, c.chapters, c.durationMs), ";FFMETADATA1\n" + c.blocks) << c.name;
}

}  // namespace
}  // namespace bv
