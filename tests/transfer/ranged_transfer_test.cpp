// TransferStream against the content server: the exact ranges, the stream's file,
// status texts and progress for sizes around the chunk boundaries, the verified and
// repeated ranges, where the cookies go, and a stop in the middle.
#include "transfer/ranged_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "download/download_job.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "util/files.h"

namespace bv::test {
namespace {

// These cases pin the ranges one after another, in order, over one connection:
// Connections=1, whatever the default (parallel_transfer_test covers more).
Settings OneConnection(Settings settings) {
  settings.connections = 1;
  return settings;
}

class TransferTest : public DownloadTest {
 protected:
  TransferTest()
      : job(observer, RequestWithSettings(OneConnection(state.settings)), stopSource.get_token()) {
    job.EncodedTitle = EncodedTitle("ab");
    job.cacheFolder = CacheFolder(state.settings.programDirectory);
    job.outputFolder = OutputFolder(state.settings.programDirectory);
    job.CookieText = "CURRENT_FNVAL=16;SESSDATA=s;";
    MakeSureDirectoryPathExists(job.cacheFolder);
  }

  std::vector<std::string> RangesSent(const std::string& path) const {
    std::vector<std::string> ranges;
    for (const auto& request : content.RequestsTo(path))
      ranges.push_back(request.range.value_or(""));
    return ranges;
  }

  std::stop_source stopSource;
  DownloadJob job;
};

TEST_F(TransferTest, RangesPartsStatusAndProgressFollowTheSize) {
  struct Case {
    std::int64_t total;
    std::vector<std::string> ranges;  // after the probe; an empty last range is not sent
    std::int64_t parts;
    int barMaximum;
    std::vector<const char*> remainders;  // the first status texts, in order
  };
  const Case cases[] = {
      {.total = 2621440,
       .ranges = {"0-1048576", "1048577-2097152", "2097153-2621440"},
       .parts = 3,
       .barMaximum = 2,
       .remainders = {"1.5 MB", "512 KB", "0 B"}},
      {.total = 2097152,
       .ranges = {"0-1048576", "1048577-2097152"},
       .parts = 2,
       .barMaximum = 2,
       .remainders = {"1 MB", "0 B"}},
      {.total = 500000, .ranges = {"0-500000"}, .parts = 1, .barMaximum = 0, .remainders = {"0 B"}},
      {.total = 12345678,
       .ranges = {"0-1048576", "1048577-2097152", "2097153-3145728", "3145729-4194304",
                  "4194305-5242880", "5242881-6291456", "6291457-7340032", "7340033-8388608",
                  "8388609-9437184", "9437185-10485760", "10485761-11534336", "11534337-12345678"},
       .parts = 12,
       .barMaximum = 11,
       .remainders = {"10.77 MB", "9.77 MB"}},
      // One byte past whole chunks: the last range would start at the total.
      {.total = 1048577,
       .ranges = {"0-1048576"},
       .parts = 2,
       .barMaximum = 1,
       .remainders = {"1 B", "0 B"}},
      {.total = 2097153,
       .ranges = {"0-1048576", "1048577-2097152"},
       .parts = 3,
       .barMaximum = 2,
       .remainders = {"1 MB", "1 B", "0 B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const std::string path = "/blob/" + std::to_string(c.total);
    const std::string blob = PatternBytes(c.total, static_cast<unsigned>(c.total));
    content.AddStream(path, blob);
    observer.ClearEvents();
    observer.SetProgressPosition(0);
    observer.ClearEvents();

    const auto parts = TransferJobStream(job, Url(path), "0-1", StreamStage::Video);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->count, c.parts);
    EXPECT_EQ(parts->total, c.total);

    std::vector<std::string> expectedRanges = {"bytes=0-1"};
    for (const auto& range : c.ranges) expectedRanges.push_back("bytes=" + range);
    EXPECT_EQ(RangesSent(path), expectedRanges);

    const auto progress = observer.ProgressEvents();
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(c.parts + 1));
    EXPECT_EQ(progress[0].kind, RecordingObserver::EventKind::ProgressMaximum);
    EXPECT_EQ(progress[0].number, c.barMaximum);
    for (std::int64_t k = 1; k <= c.parts; ++k) EXPECT_EQ(progress[k].number, k);

    const auto statuses = observer.StatusTexts();
    ASSERT_EQ(statuses.size(), static_cast<std::size_t>(c.parts));
    for (std::size_t i = 0; i < c.remainders.size(); ++i)
      EXPECT_EQ(statuses[i], Texts().downloadingVideo + c.remainders[i]);
    EXPECT_EQ(statuses.back(), Texts().downloadingVideo + "0 B");

    // Every range in its place: the stream's file is the served bytes exactly.
    EXPECT_EQ(parts->file, StreamFilePath(job, StreamStage::Video));
    EXPECT_EQ(ReadWholeFile(parts->file), blob);
    EXPECT_EQ(FileNames(CacheDir()),
              std::vector<std::string>{AnsiToUtf8(DigestName("%61%62")) + ".m4s"});
    DeleteFileAt(parts->file);
  }
}

TEST_F(TransferTest, AudioPartsAndProbeRangesOfDashStreams) {
  const std::string blob = PatternBytes(12345678, 3);
  content.AddStream("/a.m4s", blob);
  const auto parts = TransferJobStream(job, Url("/a.m4s"), "0-927", StreamStage::Audio);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->count, 12);
  EXPECT_EQ(RangesSent("/a.m4s").front(), "bytes=0-927");
  EXPECT_EQ(observer.StatusTexts().front(), Texts().downloadingAudio + "10.77 MB");
  EXPECT_EQ(parts->file, job.cacheFolder + DigestName("%61%62") + "_audio.m4s");
  EXPECT_EQ(ReadWholeFile(parts->file), blob);
  // The probe and the twelve ranges, one after another over one kept-alive connection.
  EXPECT_EQ(content.ConnectionCount(), 1);
}

TEST_F(TransferTest, ProbeWithoutSizeFailsAsTheNetworksFault) {
  // An address that answers 404: no Content-Range, so no size and no range request.
  const auto parts = TransferJobStream(job, Url("/missing"), "0-1", StreamStage::Video);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().kind, FailureKind::Network);
  EXPECT_EQ(content.RequestsTo("/missing").size(), 1u);
  EXPECT_TRUE(observer.StatusTexts().empty());
  // No stream file: an empty one would only make the media tool fail.
  EXPECT_FALSE(FileExists(StreamFilePath(job, StreamStage::Video)));
}

TEST_F(TransferTest, FailedRangesAreRepeatedUntilTheyArriveWhole) {
  struct Case {
    const char* name;
    Fault fault;
    bool recovers;
    std::size_t requests;  // including the probe
    const char* lastRange;
  };
  const Case cases[] = {
      {.name = "probe 503 once",
       .fault = {FaultKind::ServiceUnavailable, 0, 1},
       .recovers = true,
       .requests = 5,
       .lastRange = "bytes=2097153-2621440"},
      {.name = "range 503 once",
       .fault = {FaultKind::ServiceUnavailable, 1048577, 1},
       .recovers = true,
       .requests = 5,
       .lastRange = "bytes=2097153-2621440"},
      {.name = "reset mid-body",
       .fault = {FaultKind::ResetMidBody, 1048577, 2},
       .recovers = true,
       .requests = 6,
       .lastRange = "bytes=2097153-2621440"},
      {.name = "short body three times",
       .fault = {FaultKind::ShortBody, 2097153, 3},
       .recovers = true,
       .requests = 7,
       .lastRange = "bytes=2097153-2621440"},
      // Four failures of one range: it is given up, and nothing after it is asked.
      {.name = "short body four times",
       .fault = {FaultKind::ShortBody, 1048577, 4},
       .recovers = false,
       .requests = 6,
       .lastRange = "bytes=1048577-2097152"},
      {.name = "reset four times",
       .fault = {FaultKind::ResetMidBody, 2097153, 4},
       .recovers = false,
       .requests = 7,
       .lastRange = "bytes=2097153-2621440"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/faulty/" + std::to_string(++round);
    const std::string blob = PatternBytes(2621440, round);
    content.AddStream(path, blob);
    content.InjectFault(path, c.fault);
    const auto parts = TransferJobStream(job, Url(path), "0-1", StreamStage::Video);
    const auto requests = content.RequestsTo(path);
    EXPECT_EQ(requests.size(), c.requests);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().range, c.lastRange);
    if (!c.recovers) {
      EXPECT_FALSE(parts);
      continue;
    }
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->count, 3);
    // What a failed try wrote was overwritten by the next.
    EXPECT_EQ(ReadWholeFile(parts->file), blob);
  }
}

TEST_F(TransferTest, CookiesGoOnlyToTheSitesOwnHosts) {
  const std::string blob = PatternBytes(500000, 4);
  content.AddStream("/c.m4s", blob);
  // The content server on the site's host (another port): the probe carries the
  // cookie text, and what the server sets joins it.
  const Text sent = job.CookieText;
  ASSERT_EQ(TransferJobStream(job, Url("/c.m4s"), "0-1", StreamStage::Video)->count, 1);
  auto requests = content.RequestsTo("/c.m4s");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].cookie, sent);
  EXPECT_FALSE(requests[1].cookie);  // ranges never carry cookies

  // The same server under another host name: no cookie at all.
  content.ClearRequests();
  ASSERT_EQ(
      TransferJobStream(job, content.otherHostOrigin() + "/c.m4s", "0-1", StreamStage::Video)->count,
      1);
  requests = content.RequestsTo("/c.m4s");
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_FALSE(request.cookie);

  // A site address that sends the client on to another host: the cookie stays
  // behind at the first hop.
  content.ClearRequests();
  content.AddRedirect("/r.m4s", content.otherHostOrigin() + "/c.m4s");
  ASSERT_EQ(TransferJobStream(job, Url("/r.m4s"), "0-1", StreamStage::Video)->count, 1);
  for (const auto& request : content.RequestsTo("/c.m4s")) EXPECT_FALSE(request.cookie);
}

TEST_F(TransferTest, StopEndsTheTransferBeforeTheNextRange) {
  const std::string blob = PatternBytes(2621440, 5);
  content.AddStream("/s.m4s", blob);
  content.InjectFault("/s.m4s", {FaultKind::Stall, 1048577, 1});
  std::optional<Result<TransferredStream>> result;
  std::thread worker(
      [&] { result = TransferJobStream(job, Url("/s.m4s"), "0-1", StreamStage::Video); });
  ASSERT_TRUE(content.WaitForStall(std::chrono::seconds(10)));
  const auto asked = std::chrono::steady_clock::now();
  stopSource.request_stop();
  worker.join();
  // The request in flight is abandoned, not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  // The stream's file stays: it is the job's to keep or remove.
  EXPECT_TRUE(FileExists(StreamFilePath(job, StreamStage::Video)));
  EXPECT_EQ(content.RequestsTo("/s.m4s").size(), 2u);  // probe and part 1 completed
}

}  // namespace
}  // namespace bv::test
