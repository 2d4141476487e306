// Whole jobs through DownloadJobs and a recording observer, against the fake site, the
// content server and the real ffmpeg: every kind of item lands as the right MP4
// under the right name with nothing left in cache/, and the closing question opens
// the player or lets the job's files go.
#include "download/job_flow.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download_fixture.h"
#include "job_test.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "poll_until.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(JobTest, EveryKindOfItemBecomesOneMp4) {
  struct Case {
    const char* name;
    int kind;          // KindCombo: 0 EP, 1 BV
    int lookupKind;    // 1: the last parse took the forced path
    int qualityIndex;  // into 80, 64, 32, 16
    std::string output;
    std::vector<std::string> codecs;
    bool dash;
  };
  const Case cases[] = {
      {.name = "DASH video with audio",
       .kind = 1,
       .lookupKind = 0,
       .qualityIndex = 1,
       .output = U8(u8"有声 视频.mp4"),
       .codecs = {"h264", "aac"},
       .dash = true},
      {.name = "DASH video without audio",
       .kind = 1,
       .lookupKind = 0,
       .qualityIndex = 0,
       .output = U8(u8"无声.mp4"),
       .codecs = {"hevc"},
       .dash = true},
      {.name = "forced-path video",
       .kind = 1,
       .lookupKind = 1,
       .qualityIndex = 0,
       .output = U8(u8"强制.mp4"),
       .codecs = {"hevc", "aac"},
       .dash = true},
      {.name = "DASH episode",
       .kind = 0,
       .lookupKind = 0,
       .qualityIndex = 1,
       .output = U8(u8"某科学-第1话.mp4"),
       .codecs = {"h264", "aac"},
       .dash = true},
      {.name = "single-file video",
       .kind = 1,
       .lookupKind = 0,
       .qualityIndex = 2,
       .output = U8(u8"单文件-.mp4"),
       .codecs = {"h264", "aac"},
       .dash = false},
  };
  VideoItem withAudio = SimpleVideo("1audio", U8(u8"有声 视频"));
  withAudio.playInfoByQuality = {{80, DashPlayInfo(80)}, {64, DashPlayInfo(64)}};
  VideoItem silent = SimpleVideo("1silent", U8(u8"无声"));
  silent.playInfoByQuality = {{80, DashPlayInfo(80, false)}};
  VideoItem forced = SimpleVideo("1forced", U8(u8"强制"));
  forced.shape = VideoPageShape::WithoutPlayInfo;
  forced.playInfoByQuality = {{16, DashPlayInfo(16)}, {80, DashPlayInfo(80)}};
  VideoItem single = SimpleVideo("1single", U8(u8"单文件"));
  single.playInfoByQuality = {{32, SinglePlayInfo(32)}, {80, SinglePlayInfo(80)}};
  EpisodeItem episode;
  episode.epId = "327107";
  episode.cid = "6006";
  episode.bvid = "BV1ep";
  episode.seriesTitle = U8(u8"某科学");
  episode.titleFormat = U8(u8"第1话");
  episode.playInfoByQuality = {{64, DashPlayInfo(64)}, {80, DashPlayInfo(80)}};
  for (const auto* item : {&withAudio, &silent, &forced, &single}) site.AddVideo(*item);
  site.AddEpisode(episode);
  const std::string identifiers[] = {"1audio", "1silent", "1forced", "327107", "1single"};

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    state.lookupPath = c.lookupKind == 1 ? LookupPath::Forced : LookupPath::Page;
    PrepareRequest(identifiers[i], c.kind, c.qualityIndex);
    RunJob();

    const Text output = OutputPath(c.output);
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
    const auto statuses = observer.StatusTexts();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.back(), Texts().downloadDoneFolder + output);
    EXPECT_EQ(statuses[statuses.size() - 2], Texts().converting);
    EXPECT_EQ(statuses[statuses.size() - 3],
              c.dash ? Texts().joiningAudioVideo : Texts().joiningVideo);
    EXPECT_EQ(observer.ProgressPosition(), 0);
    ASSERT_TRUE(observer.Result().has_value());
    EXPECT_TRUE(MadeOutput(*observer.Result()));
    EXPECT_EQ((*observer.Result())->outputPath, output);

    EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{c.output});
    EXPECT_TRUE(FileNames(CacheDir()).empty());
    const ProbedFile probed = Probe(OutputDir() / c.output);
    EXPECT_EQ(probed.codecs, c.codecs);
    EXPECT_NEAR(probed.seconds, media.seconds, 0.1);
    std::filesystem::remove(OutputDir() / c.output);
  }
  // Every content request came with the site as Referer; only the size probes
  // carried cookies (the content server shares the site's host here).
  const std::set<std::string> probes = {"bytes=0-1", "bytes=" + media.avcVideo.initialization,
                                        "bytes=" + media.hevcVideo.initialization,
                                        "bytes=" + media.audio.initialization};
  for (const auto& request : content.Requests()) {
    EXPECT_EQ(request.referer, site.origin());
    EXPECT_EQ(request.cookie.has_value(), probes.contains(request.range.value_or("")))
        << request.range.value_or("");
  }
}

TEST_F(JobTest, YesOpensThePlayerWithTheOutputPath) {
  VideoItem item = SimpleVideo("1play", "play");
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  const auto record = programDir / "player-argument";
  InstallScript("player/player", "printf '%s|%s' \"$#\" \"$1\" > '" + record.string() + "'\n");
  observer.SetYesNoAnswer(true);
  PrepareRequest("1play", 1, 0);
  RunJob();
  // Started detached: the job does not wait for it. The stand-in creates its file
  // before it writes what it was given.
  std::string argument;
  EXPECT_TRUE(PollUntil([&] {
    std::ifstream in(record);
    argument.assign(std::istreambuf_iterator<char>(in), {});
    return !argument.empty();
  }));
  EXPECT_EQ(argument, "1|" + (OutputDir() / "play.mp4").string());
}

TEST_F(JobTest, TheStreamsFilesGoWithoutWaitingForTheClosingAnswer) {
  VideoItem item = SimpleVideo("1tidy", "tidy");
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  // The question waits (as a user reading it does) until no stream's file or
  // manifest is left; the job's lock goes when the job ends.
  bool goneBeforeTheAnswer = false;
  observer.SetMessageHook([&](const Text&) {
    const auto workFiles = [&] {
      int count = 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheDir()))
        count += entry.is_regular_file() && entry.path().extension() != ".lock" ? 1 : 0;
      return count;
    };
    for (int i = 0; i < 200 && !goneBeforeTheAnswer; ++i) {
      goneBeforeTheAnswer = workFiles() == 0;
      if (!goneBeforeTheAnswer) std::this_thread::sleep_for(25ms);
    }
  });
  PrepareRequest("1tidy", 1, 0);
  RunJob();
  EXPECT_TRUE(goneBeforeTheAnswer);
  ASSERT_TRUE(observer.Result().has_value());
  EXPECT_TRUE(MadeOutput(*observer.Result()));
  EXPECT_TRUE(FileNames(CacheDir()).empty());
}

}  // namespace
}  // namespace bv::test
