// TransferStream with several connections: the same stream file, bar steps and
// status texts as with one, ranges really in flight together over one kept-alive
// connection each, faults repaired per range, and a failure or a stop ending the
// ranges still in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "transfer/range_plan.h"
#include "download/download_job.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "transfer/ranged_transfer.h"
#include "download_fixture.h"
#include "request/job_request.h"
#include "util/files.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// 12 parts; the last one short.
constexpr std::int64_t kTotal = 12345678;
// Slow enough per range (about 50 ms) that every slot is busy at the same time.
constexpr std::int64_t kRateCap = 20000000;

class ParallelTransferTest : public DownloadTest {
 protected:
  struct Run {
    std::optional<std::int64_t> parts;  // the part count
    std::vector<RecordingObserver::Event> progress;
    std::vector<Text> statuses;
    std::optional<Bytes> joined;
    bool streamFileKept = false;
    int connections = 0;
    int maxInFlight = 0;
  };

  std::unique_ptr<DownloadJob> MakeJob(int connections, bool adaptive = false) {
    Settings settings = state.settings;
    settings.connections = connections;
    settings.adaptiveConnections = adaptive;
    auto job = std::make_unique<DownloadJob>(observer, RequestWithSettings(settings),
                                             stopSource.get_token());
    job->EncodedTitle = EncodedTitle("ab");
    job->cacheFolder = CacheFolder(settings.programDirectory);
    MakeSureDirectoryPathExists(job->cacheFolder);
    return job;
  }

  Run Transfer(int connections, const std::string& path) {
    content.ClearRequests();
    observer.SetProgressPosition(0);
    observer.ClearEvents();
    const auto job = MakeJob(connections);
    Run run;
    const auto parts = TransferJobStream(*job, Url(path), "0-1", StreamStage::Video);
    if (parts) run.parts = parts->count;
    run.progress = observer.ProgressEvents();
    run.statuses = observer.StatusTexts();
    run.connections = content.ConnectionCount();
    run.maxInFlight = content.MaxConcurrentRequests();
    run.streamFileKept = FileExists(StreamFilePath(*job, StreamStage::Video));
    if (run.parts) {
      run.joined = ReadWholeFile(parts->file);
      DeleteFileAt(parts->file);
    }
    return run;
  }

  std::stop_source stopSource;
};

TEST_F(ParallelTransferTest, SameResultAsOneConnectionWithAConnectionPerSlot) {
  const std::string blob = PatternBytes(kTotal, 11);
  content.AddStream("/p.m4s", blob);
  content.SetRateCap(kRateCap);
  const Run one = Transfer(1, "/p.m4s");
  ASSERT_EQ(one.parts, 12);
  EXPECT_EQ(one.joined, blob);
  // One after another: never two ranges at once, all over one connection.
  EXPECT_EQ(one.maxInFlight, 1);
  EXPECT_EQ(one.connections, 1);

  const RangePlan plan = PlanRanges(kTotal);
  for (const int slots : {2, 4, 8}) {
    SCOPED_TRACE(slots);
    // How many ranges the server sees at once must not depend on how fast each
    // slot gets its request out (a loaded machine can take longer for that than a
    // range takes): the server holds parts 2 .. slots + 1 until all of them have
    // come, which only `slots` ranges in flight together can bring about. Part 1
    // goes through, as the size probe (a range from 0 as well) must.
    content.ClearFaults();
    for (std::int64_t part = 2; part <= slots + 1; ++part)
      content.InjectFault("/p.m4s", {FaultKind::Stall, RangeAt(plan, part).start, 1});
    std::jthread release([this, slots] {
      content.WaitForStall(10s, slots);
      content.ReleaseStalls();
    });
    const Run many = Transfer(slots, "/p.m4s");
    release.join();
    ASSERT_EQ(many.parts, 12);
    EXPECT_EQ(many.joined, blob);
    EXPECT_EQ(many.statuses, one.statuses);
    ASSERT_EQ(many.progress.size(), one.progress.size());
    for (std::size_t i = 0; i < one.progress.size(); ++i) {
      EXPECT_EQ(many.progress[i].kind, one.progress[i].kind) << i;
      EXPECT_EQ(many.progress[i].number, one.progress[i].number) << i;
    }
    EXPECT_EQ(many.maxInFlight, slots);
    // The probe's connection is reused by a slot; each slot keeps its own alive.
    EXPECT_EQ(many.connections, slots);
  }
}

TEST_F(ParallelTransferTest, FaultyRangesAreRepairedOneByOne) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
  };
  // Parts 2, 3 and 7 start at these bytes.
  constexpr std::int64_t kPart2 = 1048577, kPart3 = 2097153, kPart7 = 6291457;
  const Case cases[] = {
      {"reset mid-body", {{FaultKind::ResetMidBody, kPart2, 2}}},
      {"503 once", {{FaultKind::ServiceUnavailable, kPart3, 1}}},
      {"short body", {{FaultKind::ShortBody, kPart7, 3}}},
      {"all at once",
       {{FaultKind::ResetMidBody, kPart2, 1},
        {FaultKind::ServiceUnavailable, kPart3, 2},
        {FaultKind::ShortBody, kPart7, 1}}},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/f/" + std::to_string(++round);
    const std::string blob = PatternBytes(kTotal, 20 + round);
    content.AddStream(path, blob);
    for (const Fault& fault : c.faults) content.InjectFault(path, fault);
    const Run run = Transfer(4, path);
    ASSERT_EQ(run.parts, 12);
    EXPECT_EQ(run.joined, blob);
    EXPECT_LE(run.maxInFlight, 4);
  }
}

TEST_F(ParallelTransferTest, AFailedRangeEndsTheRangesInFlight) {
  const std::string blob = PatternBytes(kTotal, 31);
  content.AddStream("/x.m4s", blob);
  // Part 2 never arrives whole; part 3 hangs until the server lets go.
  content.InjectFault("/x.m4s", {FaultKind::ShortBody, 1048577, 4});
  content.InjectFault("/x.m4s", {FaultKind::Stall, 2097153, 1});
  const auto begun = std::chrono::steady_clock::now();
  const Run run = Transfer(4, "/x.m4s");
  EXPECT_FALSE(run.parts);
  // The hanging range was abandoned as soon as part 2 gave up, not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 8s);
  // The stream's file stays: it is the job's to keep or remove.
  EXPECT_TRUE(run.streamFileKept);
  content.ReleaseStalls();
}

TEST_F(ParallelTransferTest, StopEndsTheTransferBeforeTheNextRange) {
  const std::string blob = PatternBytes(kTotal, 41);
  content.AddStream("/s.m4s", blob);
  content.SetRateCap(kRateCap);
  content.InjectFault("/s.m4s", {FaultKind::Stall, 4194305, 1});  // part 5
  std::optional<Run> run;
  std::thread worker([&] { run = Transfer(4, "/s.m4s"); });
  ASSERT_TRUE(content.WaitForStall(10s));
  const std::size_t startedBeforeStop = observer.StatusTexts().size();
  const auto asked = std::chrono::steady_clock::now();
  stopSource.request_stop();
  worker.join();
  // The hanging range and the others in flight are abandoned, not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->parts);
  // At most the part being handed out as the stop came; nothing after it.
  EXPECT_LE(run->statuses.size(), startedBeforeStop + 1);
  EXPECT_LT(run->statuses.size(), 12u);
  EXPECT_LE(content.RequestsTo("/s.m4s").size(), 1 + run->statuses.size());
  content.ReleaseStalls();
}

// With the number left to adapt, the job's controller decides how many ranges are
// in flight: never more than it allowed, as many as it allows, and fewer once
// the host answers "busy" — for the rest of the job, the next stream included.
TEST_F(ParallelTransferTest, TheJobsControllerSetsTheRangesInFlight) {
  const std::string blob = PatternBytes(kTotal, 51);
  content.AddStream("/c.m4s", blob);
  content.AddStream("/d.m4s", blob);
  const RangePlan plan = PlanRanges(kTotal);
  const auto job = MakeJob(3, true);

  // As many as it starts with really go out together (parts 2 .. 4 held until
  // all three have come).
  for (std::int64_t part = 2; part <= 4; ++part)
    content.InjectFault("/c.m4s", {FaultKind::Stall, RangeAt(plan, part).start, 1});
  // Two ranges answered 503 once: two steps back.
  content.InjectFault("/c.m4s", {FaultKind::ServiceUnavailable, RangeAt(plan, 8).start, 1});
  content.InjectFault("/c.m4s", {FaultKind::ServiceUnavailable, RangeAt(plan, 10).start, 1});
  std::jthread release([this] {
    content.WaitForStall(10s, 3);
    content.ReleaseStalls();
  });
  const auto first = TransferJobStream(*job, Url("/c.m4s"), "0-1", StreamStage::Video);
  release.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(ReadWholeFile(first->file), blob);
  ASSERT_TRUE(job->flight);
  EXPECT_GE(content.MaxConcurrentRequests(), 3);
  EXPECT_LE(content.MaxConcurrentRequests(), job->flight->Highest());
  EXPECT_FALSE(job->flight->Searching());
  const int afterRefusals = job->flight->Target();
  EXPECT_LE(afterRefusals, job->flight->Highest() - 2);

  // The audio stream of the same job starts from what the video taught.
  content.ClearRequests();
  content.SetRateCap(kRateCap);
  const auto second = TransferJobStream(*job, Url("/d.m4s"), "0-1", StreamStage::Audio);
  ASSERT_TRUE(second);
  EXPECT_EQ(ReadWholeFile(second->file), blob);
  EXPECT_LE(content.MaxConcurrentRequests(), std::max(afterRefusals, 1));
}

// Against a host that paces each connection, every range more in flight brings a
// connection's worth more: the controller climbs to its cap and stays there, the
// host never sees more than the cap at once, and every byte lands in its place.
// (A cap of 4 and short periods keep the stream small; the default's 0.3 s periods
// would need a stream of well over 100 MiB to reach 8.)
TEST_F(ParallelTransferTest, APacedHostTakesTheNumberInFlightToTheCap) {
  constexpr std::int64_t kPacedTotal = 24 * kRangeSize + 4321;
  const std::string blob = PatternBytes(kPacedTotal, 71);
  content.AddStream("/paced.m4s", blob);
  content.SetRateCap(4'000'000);  // per answer, so per connection
  const auto job = MakeJob(2, true);
  job->flight.emplace(FlightControl::Options{.start = 2, .cap = 4, .minPeriod = 50ms});
  const auto parts = TransferJobStream(*job, Url("/paced.m4s"), "0-1", StreamStage::Video);
  ASSERT_TRUE(parts);
  EXPECT_EQ(ReadWholeFile(parts->file), blob);
  EXPECT_EQ(job->flight->Target(), 4);
  EXPECT_EQ(job->flight->Highest(), 4);
  EXPECT_FALSE(job->flight->Searching());
  EXPECT_LE(content.MaxConcurrentRequests(), 4);
}

// A number the user set is kept: no controller, the slots as set.
TEST_F(ParallelTransferTest, ASetNumberHasNoController) {
  const std::string blob = PatternBytes(kTotal, 61);
  content.AddStream("/e.m4s", blob);
  content.SetRateCap(kRateCap);
  const auto job = MakeJob(2, false);
  const auto parts = TransferJobStream(*job, Url("/e.m4s"), "0-1", StreamStage::Video);
  ASSERT_TRUE(parts);
  EXPECT_FALSE(job->flight);
  EXPECT_LE(content.MaxConcurrentRequests(), 2);

  // A number given for one run (--connections) is a set number too.
  Settings adaptive = state.settings;
  adaptive.adaptiveConnections = true;
  JobChoices choices;
  choices.connections = 2;
  EXPECT_FALSE(BuildJobRequest(ItemChoice{}, adaptive, choices).settings.adaptiveConnections);
  EXPECT_TRUE(BuildJobRequest(ItemChoice{}, adaptive, {}).settings.adaptiveConnections);
}

}  // namespace
}  // namespace bv::test
