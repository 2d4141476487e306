// A row's kept choices read back as they were written, and a text from another
// version of the program never makes a row unreadable.
#include "request/job_choices_text.h"

#include <gtest/gtest.h>

#include <tuple>

#include "queue/list_job.h"

namespace bv {
namespace {

// The three sets cover the three codec orders, and each of the nine extras flags is on in exactly
// one of them, so a flag written or read under another's name shows up as a difference.
TEST(JobChoicesText, ReadsBackWhatItWrote) {
  JobChoices plain;
  JobChoices all;
  all.connections = 6;
  all.codecOrder = CodecOrder::AvcFirst;
  all.downloadFolder = "/tmp/a;b=c %d";  // the separators themselves in a value
  all.overwrite = false;
  all.extras.subtitles = true;
  all.extras.subtitleLanguages = {"zh-Hans", "en"};
  all.extras.danmaku = true;
  all.extras.embedCover = true;
  all.extras.audioOnly = true;
  all.extras.hiResAudio = true;
  JobChoices av1;
  av1.codecOrder = CodecOrder::Av1First;
  av1.extras.aiSubtitles = true;
  av1.extras.cover = true;
  av1.extras.metadata = true;
  av1.extras.allQualities = true;
  for (const JobChoices& choices : {plain, all, av1}) {
    const JobChoices back = JobChoicesFromText(JobChoicesToText(choices));
    EXPECT_EQ(back.connections, choices.connections);
    EXPECT_EQ(back.codecOrder, choices.codecOrder);
    EXPECT_EQ(back.downloadFolder, choices.downloadFolder);
    EXPECT_EQ(back.overwrite, choices.overwrite);
    const ExtraOptions& e = back.extras;
    const ExtraOptions& x = choices.extras;
    // Compares the nine flags as one tuple of references; a new flag has to be added on both sides
    // or it goes unchecked.
    EXPECT_EQ(std::tie(e.subtitles, e.aiSubtitles, e.danmaku, e.cover, e.embedCover, e.metadata,
                       e.audioOnly, e.hiResAudio, e.allQualities),
              std::tie(x.subtitles, x.aiSubtitles, x.danmaku, x.cover, x.embedCover, x.metadata,
                       x.audioOnly, x.hiResAudio, x.allQualities));
    EXPECT_EQ(e.subtitleLanguages, x.subtitleLanguages);
  }
  // A flag of a later version is left out; the known ones still count.
  const JobChoices later = JobChoicesFromText("extras=danmaku,sparkles,cover");
  // The unknown name must neither end the reading, as cover comes after it, nor switch on a flag
  // that was not named.
  EXPECT_TRUE(later.extras.danmaku && later.extras.cover && !later.extras.metadata);
}

TEST(JobChoicesText, LeavesWhatDoesNotReadAtItsDefault) {
  struct Case {
    const char* text;
    // Empty means no number was kept, which differs from one out of range: "x" gives nothing,
    // while 99 is pulled down to 8.
    std::optional<int> connections;
    CodecOrder codec;
    bool overwrite;
  };
  // Each key stands alone: one that is unknown or has a bad value keeps its default and does not
  // disturb the rest. In the last case empty pieces, a lone "=" and a bare word surround
  // overwrite=0, which still counts. "yes" is no value for overwrite, so that stays true.
  const Case cases[] = {
      {.text = "", .connections = std::nullopt, .codec = CodecOrder::HevcFirst, .overwrite = true},
      {.text = "subtitles=1;connections=2",
       .connections = 2,
       .codec = CodecOrder::HevcFirst,
       .overwrite = true},  // a newer key
      {.text = "connections=99;codec=avc",
       .connections = 8,
       .codec = CodecOrder::AvcFirst,
       .overwrite = true},  // clamped
      {.text = "connections=x;codec=vp9;overwrite=yes",
       .connections = std::nullopt,
       .codec = CodecOrder::HevcFirst,
       .overwrite = true},
      {.text = ";;=;overwrite=0;garbage",
       .connections = std::nullopt,
       .codec = CodecOrder::HevcFirst,
       .overwrite = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JobChoices read = JobChoicesFromText(c.text);
    EXPECT_EQ(read.connections, c.connections);
    EXPECT_EQ(read.codecOrder, c.codec);
    EXPECT_EQ(read.overwrite, c.overwrite);
  }
}

TEST(JobChoicesText, KeepsOnlyAbsoluteFoldersWithoutAZeroByte) {
  using namespace std::string_view_literals;
  struct Case {
    // A view with its own length, because one text holds a zero byte. As a plain C string it would
    // end at "folder=/a", an acceptable folder, and the case would test nothing.
    std::string_view text;
    std::string_view folder;
  };
  // The first case also shows percent codes turning back into raw UTF-8 bytes. Each refused folder
  // reads as empty, the same as none kept.
  const Case cases[] = {
      {"folder=%2Fhome%2Fu%2F%E8%A7%86%E9%A2%91"sv, "/home/u/\xE8\xA7\x86\xE9\xA2\x91"sv},
      {"folder=downloads"sv, ""sv},  // relative: wherever the program happens to run
      {"folder=/a\0b"sv, ""sv},
      {"folder=%2Fa%00b"sv, "/a%00b"sv},  // the decoder keeps an encoded zero as text
      {"folder="sv, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JobChoicesFromText(c.text).downloadFolder, c.folder);
  }
}

TEST(QualityIndexFor, FindsTheKeptQualityElseTheBestWithAStream) {
  struct Case {
    int quality;
    // Lines up with `numbers` by position: the entry at 1 tells whether quality 80 has a stream.
    std::vector<bool> hasStream;
    int index;
  };
  // Best first, so the first entry with a stream is the best one to be had. For 116, which is not
  // in the list, 120 has no stream and index 1 is taken. Where nothing has a stream the answer is
  // 0, still an index inside the list.
  const std::vector<int> numbers = {120, 80, 64};
  const Case cases[] = {
      {.quality = 80, .hasStream = {true, true, true}, .index = 1},
      {.quality = 64, .hasStream = {false, true, true}, .index = 2},
      {.quality = 0,
       .hasStream = {false, true, true},
       .index = 1},  // none kept: the best with a stream
      {.quality = 116, .hasStream = {false, true, true}, .index = 1},  // no longer offered
      {.quality = 116, .hasStream = {false, false, false}, .index = 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QualityIndexFor(numbers, c.hasStream, c.quality), c.index);
}

}  // namespace
}  // namespace bv
