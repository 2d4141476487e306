// The bar's figures during a transfer: when a face gets a line, and the byte
// counts a real transfer of a stream reports from its first step to its end.
#include "progress/transfer_progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "download/download_job.h"
#include "download/file_names.h"
#include "transfer/ranged_transfer.h"
#include "download_fixture.h"
#include "util/files.h"

namespace bv::test {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(TransferProgressTest, FirstAndLastLinesAlwaysOthersAtMostOneAnInterval) {
  struct Step {
    int atMs;
    std::int64_t done, total;
    std::optional<std::string> line;
  };
  const Step steps[] = {
      {.atMs = 0, .done = 0, .total = 4000, .line = "0% · -- B/s · 剩余 --:--"},
      {.atMs = 100,
       .done = 1000,
       .total = 4000,
       .line = std::nullopt},  // too soon after the first line
      {.atMs = 250, .done = 2000, .total = 4000, .line = "50% · 8.0 KB/s · 剩余 00:01"},
      {.atMs = 300, .done = 3000, .total = 4000, .line = std::nullopt},  // too soon again
      {.atMs = 350,
       .done = 4000,
       .total = 4000,
       .line = "100% · 11.4 KB/s · 剩余 00:00"},  // the last byte: always
      // The next stream, at once: its first line comes, measured afresh.
      {.atMs = 360, .done = 0, .total = 2000, .line = "0% · -- B/s · 剩余 --:--"},
      {.atMs = 1360, .done = 1000, .total = 2000, .line = "50% · 1.0 KB/s · 剩余 00:01"},
      // The same total again, from fewer bytes: a new stream too.
      {.atMs = 1400, .done = 0, .total = 2000, .line = "0% · -- B/s · 剩余 --:--"},
  };
  TimePoint now{};
  TransferProgress progress([&now] { return now; }, milliseconds(250));
  for (const Step& step : steps) {
    now = TimePoint{} + milliseconds(step.atMs);
    EXPECT_EQ(progress.Update(step.done, step.total), step.line) << step.atMs;
  }
  // After a reset the same figures open a new stream and get their line.
  progress.Reset();
  now += milliseconds(10);
  EXPECT_EQ(progress.Update(0, 2000), "0% · -- B/s · 剩余 --:--");
}

// The job's observer, with the byte counts recorded as well.
class ByteCountingObserver : public RecordingObserver {
 public:
  void TransferredBytes(std::int64_t done, std::int64_t total) override {
    std::lock_guard lock(mutex_);
    counts_.emplace_back(done, total);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::int64_t, std::int64_t>> counts_;
};

class TransferredBytesTest : public DownloadTest {
 protected:
  std::vector<std::pair<std::int64_t, std::int64_t>> Transfer(int connections,
                                                              const std::string& path) {
    Settings settings = state.settings;
    settings.connections = connections;
    ByteCountingObserver counting;
    DownloadJob job(counting, RequestWithSettings(settings), {});
    job.EncodedTitle = EncodedTitle("ab");
    job.cacheFolder = CacheFolder(settings.programDirectory);
    MakeSureDirectoryPathExists(job.cacheFolder);
    const Result<TransferredStream> transferred =
        TransferJobStream(job, Url(path), "0-1", StreamStage::Video);
    parts = transferred ? std::optional(transferred->count) : std::nullopt;
    statuses = counting.StatusTexts();
    return counting.Counts();
  }

  std::optional<std::int64_t> parts;
  std::vector<Text> statuses;
};

TEST_F(TransferredBytesTest, CountsRunFromNothingToTheTotalAsPartsLand) {
  constexpr std::int64_t kMiB = 1048576;
  constexpr std::int64_t kTotal = 5 * kMiB + 1000;  // six parts, the first one byte longer
  content.AddStream("/blob", PatternBytes(kTotal, 7));
  for (const int connections : {1, 3}) {
    SCOPED_TRACE(connections);
    const auto counts = Transfer(connections, "/blob");
    ASSERT_EQ(parts, 6);
    // One count before each of the six steps, and one when all are in.
    ASSERT_EQ(counts.size(), 7u);
    std::int64_t before = 0;
    for (const auto& [done, total] : counts) {
      EXPECT_EQ(total, kTotal);
      EXPECT_GE(done, before);  // bytes only ever add up
      before = done;
    }
    EXPECT_EQ(counts.front().first, 0);
    EXPECT_EQ(counts.back().first, kTotal);
    if (connections == 1) {
      // One after another, each step sees every part before it on disk.
      for (std::size_t k = 1; k < 6; ++k)
        EXPECT_EQ(counts[k].first, static_cast<std::int64_t>(k) * kMiB + 1) << k;
    }
    EXPECT_EQ(statuses.size(), 6u);  // the status line keeps its own steps
  }
}

TEST_F(TransferredBytesTest, StreamWithoutSizeReportsNoBytes) {
  // An address that answers 404: no Content-Range, so no size, and the stream
  // fails as the network's fault.
  EXPECT_TRUE(Transfer(1, "/missing").empty());
  EXPECT_EQ(parts, std::nullopt);
}

}  // namespace
}  // namespace bv::test
