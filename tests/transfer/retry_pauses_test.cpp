// The waits between the tries of a failed request: the job hands its pauses to
// every probe and range, a try follows each pause, and the product waits 200,
// 400 and 800 ms, which the other suites shorten.
#include "net/retry_pauses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/settings.h"
#include "download/download_job.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "download_fixture.h"
#include "transfer/ranged_transfer.h"
#include "util/files.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// Two ranges: "0-1048576" (which the probe "0-1" shares its start with) and
// "1048577-2097151".
constexpr std::int64_t kTotal = 2097152;

class RetryPausesTest : public DownloadTest {
 protected:
  struct Run {
    bool transferred = false;
    std::size_t tries = 0;  // requests that started at the faulty place
    std::chrono::steady_clock::duration took{};
  };

  // One stream whose requests starting at `faultAt` always answer 503, with the
  // job's pauses set to `pauses`.
  Run FailingTransfer(const std::string& path, std::int64_t faultAt, const RetryPauses& pauses) {
    content.AddStream(path, PatternBytes(kTotal, 7));
    content.InjectFault(
        path, {.kind = FaultKind::ServiceUnavailable, .rangeStart = faultAt, .times = 1000});
    Settings settings = state.settings;
    settings.connections = 1;
    settings.retryPauses = pauses;
    DownloadJob job(observer, RequestWithSettings(settings), {});
    job.EncodedTitle = EncodedTitle("pauses");
    job.cacheFolder = CacheFolder(settings.programDirectory);
    MakeSureDirectoryPathExists(job.cacheFolder);
    const auto begun = std::chrono::steady_clock::now();
    Run run;
    run.transferred = TransferJobStream(job, Url(path), "0-1", StreamStage::Video).has_value();
    run.took = std::chrono::steady_clock::now() - begun;
    const std::string startsAt = "bytes=" + std::to_string(faultAt) + "-";
    for (const ContentRequest& request : content.RequestsTo(path))
      if (request.range && request.range->starts_with(startsAt)) ++run.tries;
    return run;
  }
};

TEST_F(RetryPausesTest, TheProductWaitsTwoFourAndEightTenthsOfASecond) {
  const RetryPauses expected = {200ms, 400ms, 800ms};
  EXPECT_EQ(DefaultRetryPauses(), expected);
  EXPECT_EQ(Settings().retryPauses, expected);
  EXPECT_EQ(TransferOptions().retryPauses, expected);
  // A job made with the product's settings hands them to its transfers.
  DownloadJob job(observer, RequestWithSettings(Settings()), {});
  EXPECT_EQ(JobTransferOptions(job).retryPauses, expected);
}

TEST_F(RetryPausesTest, EachPauseIsFollowedByOneMoreTry) {
  struct Case {
    const char* name;
    RetryPauses pauses;
    std::int64_t faultAt;  // 0: the probe fails; 1048577: the second range
    std::size_t tries;
    std::chrono::milliseconds atLeast;  // the pauses waited
  };
  const Case cases[] = {
      {.name = "no pauses: one try", .pauses = {}, .faultAt = 1048577, .tries = 1, .atLeast = 0ms},
      {.name = "short pauses: the product's number of tries",
       .pauses = {1ms, 2ms, 4ms},
       .faultAt = 1048577,
       .tries = 4,
       .atLeast = 7ms},
      {.name = "a longer list: more tries",
       .pauses = {0ms, 0ms, 0ms, 0ms, 0ms},
       .faultAt = 1048577,
       .tries = 6,
       .atLeast = 0ms},
      {.name = "the probe waits them too",
       .pauses = {150ms, 1ms},
       .faultAt = 0,
       .tries = 3,
       .atLeast = 151ms},
      {.name = "the product's pauses, waited for real",
       .pauses = Settings().retryPauses,
       .faultAt = 1048577,
       .tries = 4,
       .atLeast = 1400ms},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run run = FailingTransfer("/pauses/" + std::to_string(++round), c.faultAt, c.pauses);
    EXPECT_FALSE(run.transferred);
    EXPECT_EQ(run.tries, c.tries);
    EXPECT_GE(run.took, c.atLeast);
  }
}

}  // namespace
}  // namespace bv::test
