// The transfer with its most connections, as hard as a test can push it: many
// ranges over eight slots, faulty answers repaired while the other slots go on,
// two transfers at once, and a whole job. Meant to run under ThreadSanitizer too
// (scripts/test), where any unsynchronised access between the slots, the job's
// thread, the manifest and the shared network layer is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/download_job.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "transfer/range_plan.h"
#include "transfer/ranged_transfer.h"
#include "util/files.h"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kConnections = 8;
// 40 ranges, the last one short: every slot takes several.
constexpr std::int64_t kTotal = (std::int64_t{39} << 20) + 12345;

class TransferStressTest : public DownloadTest {
 protected:
  // One stream through a job of its own (observer, stop and title), as two jobs
  // of the program would run; the bytes the stream's file holds afterwards, or
  // nothing when the transfer failed.
  std::optional<std::string> Transfer(const std::string& path, const std::string& title,
                                      RecordingObserver& watcher) {
    Settings settings = state.settings;
    settings.connections = kConnections;
    DownloadJob job(watcher, RequestWithSettings(settings), {});
    job.EncodedTitle = EncodedTitle(Utf8ToAnsi(title));
    job.cacheFolder = CacheFolder(settings.programDirectory);
    MakeSureDirectoryPathExists(job.cacheFolder);
    const auto parts = TransferJobStream(job, Url(path), "0-1", StreamStage::Video);
    if (!parts || parts->count != PlanRanges(kTotal).rangeCount) return std::nullopt;
    std::optional<std::string> bytes = ReadWholeFile(parts->file);
    DeleteFileAt(parts->file);
    return bytes;
  }
};

TEST_F(TransferStressTest, EightConnectionsPutEveryByteInPlaceWhateverGoesWrong) {
  const RangePlan plan = PlanRanges(kTotal);
  struct Case {
    const char* name;
    std::vector<std::int64_t> resets, unavailable, shortBodies;
  };
  const Case cases[] = {
      {.name = "no fault", .resets = {}, .unavailable = {}, .shortBodies = {}},
      {.name = "faults all over",
       .resets = {2, 9, 17, 31},
       .unavailable = {5, 6, 23},
       .shortBodies = {12, 40}},
      {.name = "faults in the first ranges in flight",
       .resets = {1, 2, 3},
       .unavailable = {4, 5},
       .shortBodies = {6, 7, 8}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/stress/" + std::to_string(++round);
    const std::string blob = PatternBytes(kTotal, 50 + round);
    content.AddStream(path, blob);
    const auto inject = [&](FaultKind kind, const std::vector<std::int64_t>& parts) {
      for (const std::int64_t part : parts)
        content.InjectFault(path, {kind, RangeAt(plan, part).start, 1});
    };
    inject(FaultKind::ResetMidBody, c.resets);
    inject(FaultKind::ServiceUnavailable, c.unavailable);
    inject(FaultKind::ShortBody, c.shortBodies);
    RecordingObserver watcher;
    const std::optional<std::string> bytes = Transfer(path, "stress", watcher);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(*bytes == blob) << "the stream's file differs from the served bytes";
    EXPECT_EQ(watcher.ProgressPosition(), plan.rangeCount);
    EXPECT_LE(content.MaxConcurrentRequests(), kConnections);
    content.ClearRequests();
  }
}

TEST_F(TransferStressTest, TwoTransfersOfEightConnectionsAtOnce) {
  const std::string first = PatternBytes(kTotal, 61);
  const std::string second = PatternBytes(kTotal, 62);
  content.AddStream("/one.m4s", first);
  content.AddStream("/two.m4s", second);
  const RangePlan plan = PlanRanges(kTotal);
  for (const std::int64_t part : {3, 10, 20}) {
    content.InjectFault("/one.m4s", {FaultKind::ResetMidBody, RangeAt(plan, part).start, 1});
    content.InjectFault("/two.m4s",
                        {FaultKind::ServiceUnavailable, RangeAt(plan, part + 1).start, 1});
  }
  RecordingObserver firstWatcher, secondWatcher;
  std::optional<std::string> firstBytes, secondBytes;
  {
    std::jthread other([&] { secondBytes = Transfer("/two.m4s", "two", secondWatcher); });
    firstBytes = Transfer("/one.m4s", "one", firstWatcher);
  }
  ASSERT_TRUE(firstBytes);
  ASSERT_TRUE(secondBytes);
  EXPECT_TRUE(*firstBytes == first);
  EXPECT_TRUE(*secondBytes == second);
  EXPECT_LE(content.MaxConcurrentRequests(), 2 * kConnections);
}

// The whole job: lookup of the page, both streams over eight connections with the
// manifest written from every slot, the merge by the real ffmpeg.
TEST_F(TransferStressTest, AWholeJobWithEightConnections) {
  observer.SetYesNoAnswer(false);
  VideoItem video = SimpleVideo("1stress", "stress");
  video.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(video);
  state.settings.connections = kConnections;
  content.InjectFault(kAvcPath, {FaultKind::ResetMidBody, 1048577, 1});
  PrepareRequest("1stress", 1, 1);  // 64: H.264, the stream of several ranges
  RunJob();
  ASSERT_TRUE(observer.Result());
  EXPECT_TRUE(MadeOutput(*observer.Result()))
      << AnsiToUtf8(observer.Result()->has_value() ? Text() : observer.Result()->error().message);
  const ProbedFile probed = Probe(OutputDir() / "stress.mp4");
  EXPECT_EQ(probed.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_TRUE(FileNames(CacheDir()).empty());
}

}  // namespace
}  // namespace bv::test
