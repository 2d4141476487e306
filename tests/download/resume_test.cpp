// Jobs that end before their output and are started again: the second run asks
// only for the ranges the first did not put in place, takes the steps of the
// others at once, and ends with the same MP4 as a job that ran in one go; a stream
// that changed, or a work folder of another quality, starts over.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "download/download_jobs.h"
#include "download_fixture.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kThirdRange = 2097153;

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ResumeTest : public DownloadTest {
 protected:
  ResumeTest() {
    observer.SetYesNoAnswer(false);
    VideoItem item;
    item.id = "1resume";
    item.cid = "5005";
    item.title = "resume";
    item.playInfoByQuality = {{80, DashPlayInfo(80)}, {64, DashPlayInfo(64)}};
    site.AddVideo(item);
  }

  // The job at `qualityIndex` (1: 64 in AVC) to its end; the MP4's bytes, removed.
  std::string Download(int connections, int qualityIndex = 1,
                       CodecOrder order = CodecOrder::HevcFirst) {
    Prepare(connections, qualityIndex, order);
    RunJob();
    const auto output = OutputDir() / "resume.mp4";
    std::string bytes = ReadBytes(output);
    std::filesystem::remove(output);
    return bytes;
  }

  // The job stopped while the request for the range at `rangeStart` of `path`
  // hangs (the window closing, Ctrl-C).
  void DownloadUntilStopped(int connections, const char* path, std::int64_t rangeStart,
                            int qualityIndex = 1) {
    content.InjectFault(path, {FaultKind::Stall, rangeStart, 1});
    Prepare(connections, qualityIndex, CodecOrder::HevcFirst);
    DownloadJobs jobs;
    ASSERT_TRUE(jobs.Start(Request(), observer));
    ASSERT_TRUE(content.WaitForStall(10s));
    // With several connections the ranges before the stalled one may still be
    // on their way; the stop comes once one is in place.
    for (int i = 0; i < 500 && RecordedInPlace(CacheDir(), "video").empty(); ++i)
      std::this_thread::sleep_for(20ms);
    jobs.Shutdown();
    ASSERT_EQ(FailedWith(*observer.Result()), FailureKind::Stopped);
    ASSERT_TRUE(ReleaseStalledRange(path, rangeStart));
  }

  void Prepare(int connections, int qualityIndex, CodecOrder order) {
    // The bar stays where a stopped job left it; the comparison starts at 0.
    observer.SetProgressPosition(0);
    state.settings.connections = connections;
    PrepareRequest("1resume", 1, qualityIndex);
    request.codecOrder = order;
    content.ClearRequests();
  }
};

TEST_F(ResumeTest, StoppedJobGoesOnWithOnlyTheMissingRanges) {
  const std::string video = media.avcVideo.bytes, audio = media.audio.bytes;
  const auto videoSize = static_cast<std::int64_t>(video.size());
  const auto audioSize = static_cast<std::int64_t>(audio.size());
  const std::string oneGo = Download(1);
  ASSERT_FALSE(oneGo.empty());
  const auto statuses = observer.StatusTexts();
  const auto progress = observer.ProgressEvents();
  struct Case {
    const char* name;
    const char* stalledPath;
    std::int64_t stalledRange;
  };
  const Case cases[] = {
      {.name = "stopped in the middle of the video",
       .stalledPath = kAvcPath,
       .stalledRange = kThirdRange},
      {.name = "stopped at the audio's probe", .stalledPath = kAudioPath, .stalledRange = 0},
  };
  for (const int connections : {1, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", connections " + std::to_string(connections));
      DownloadUntilStopped(connections, c.stalledPath, c.stalledRange);
      const std::set<std::int64_t> videoInPlace = RecordedInPlace(CacheDir(), "video");
      ASSERT_FALSE(videoInPlace.empty());
      // The audio's file is made once its size is known.
      EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("resume", false));

      EXPECT_TRUE(Download(connections) == oneGo) << "the MP4 differs from a one-go job's";
      // The ranges in place are checked against the host (a window of the first
      // one), never fetched again.
      EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
                ResumedRanges(videoSize, videoInPlace));
      EXPECT_EQ(RangesAsked(kAudioPath, media.audio.initialization), MissingRanges(audioSize, {}));
      // The bar and the status line go the same way as in one go.
      EXPECT_EQ(observer.StatusTexts(), statuses);
      const auto resumed = observer.ProgressEvents();
      ASSERT_EQ(resumed.size(), progress.size());
      for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(resumed[i].kind, progress[i].kind) << i;
        EXPECT_EQ(resumed[i].number, progress[i].number) << i;
      }
      EXPECT_TRUE(FileNames(CacheDir()).empty());
    }
  }
}

TEST_F(ResumeTest, AChangedStreamOrAnotherQualityStartsOver) {
  const std::string hevc = media.hevcVideo.bytes;
  struct Case {
    const char* name;
    bool changeStream;  // the video's address serves another stream afterwards
    int qualityIndex;   // of the second run (0: 80, taken in AVC like 64)
    std::vector<std::string> codecs;
  };
  const Case cases[] = {
      {.name = "the video's total changed",
       .changeStream = true,
       .qualityIndex = 1,
       .codecs = {"hevc", "aac"}},
      {.name = "another quality of the same stream",
       .changeStream = false,
       .qualityIndex = 0,
       .codecs = {"h264", "aac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content.AddStream(kAvcPath, media.avcVideo.bytes);
    DownloadUntilStopped(1, kAvcPath, kThirdRange);
    ASSERT_EQ(RecordedInPlace(CacheDir(), "video").size(), 2u);
    if (c.changeStream) content.AddStream(kAvcPath, hevc);
    const std::string served = c.changeStream ? hevc : media.avcVideo.bytes;

    const std::string output = Download(1, c.qualityIndex, CodecOrder::AvcFirst);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
    EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
              MissingRanges(static_cast<std::int64_t>(served.size()), {}));
    const auto file = programDir / "probe.mp4";
    std::ofstream(file, std::ios::binary) << output;
    EXPECT_EQ(Probe(file).codecs, c.codecs);
    std::filesystem::remove(file);
    EXPECT_TRUE(FileNames(CacheDir()).empty());
  }
}

TEST_F(ResumeTest, AHostThatDoesNotAnswerLeavesTheRangesInPlaceAlone) {
  const std::string oneGo = Download(1);
  DownloadUntilStopped(1, kAvcPath, kThirdRange);
  const std::set<std::int64_t> inPlace = RecordedInPlace(CacheDir(), "video");
  ASSERT_EQ(inPlace.size(), 2u);
  // Every try of the size probe fails: no size is no reason to start over.
  content.InjectFault(kAvcPath, {FaultKind::ServiceUnavailable, 0, 4});
  EXPECT_TRUE(Download(1).empty());
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().downloadFailedNetwork});
  EXPECT_EQ(RecordedInPlace(CacheDir(), "video"), inPlace);
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("resume", false));

  EXPECT_TRUE(Download(1) == oneGo);
  EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
            ResumedRanges(static_cast<std::int64_t>(media.avcVideo.bytes.size()), inPlace));
}

// After a power loss the manifest may keep a range whose bytes never reached the
// disk; they read as zeros (or as whatever was there). Such a range is fetched
// again, so the MP4 is still the one-go one.
TEST_F(ResumeTest, ARecordedRangeTheFileNoLongerHoldsIsFetchedAgain) {
  const std::string oneGo = Download(1);
  DownloadUntilStopped(1, kAvcPath, kThirdRange);
  ASSERT_EQ(RecordedInPlace(CacheDir(), "video"), (std::set<std::int64_t>{1, 2}));
  const std::vector<std::string> kept = KeptForResume(CacheDir());
  ASSERT_EQ(kept, ResumeFiles("resume", false));
  const std::string folder = FileNames(CacheDir()).front();
  const auto video = CacheDir() / folder / ResumeFiles("resume", false).front();
  {
    std::fstream file(video, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(1048577 + 4096);
    file << std::string(4096, '\0');
  }
  EXPECT_TRUE(Download(1) == oneGo);
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
            ResumedRanges(static_cast<std::int64_t>(media.avcVideo.bytes.size()), {1}));
}

}  // namespace
}  // namespace bv::test
