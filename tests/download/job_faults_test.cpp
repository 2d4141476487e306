// Jobs that end early: a failing conversion, a range that never arrives, pages that
// fail, a second job while one runs, and stops in a transfer or a conversion. Each
// ends cleanly, keeping only the ranges in place for the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download/job_flow.h"
#include "download_fixture.h"
#include "job_test.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "poll_until.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(JobTest, FailingConversionShowsTheToolsOutputAndKeepsTheOlderFileAndTheStreams) {
  VideoItem item = SimpleVideo("1fail", "fail");
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  // Starts like ffmpeg, writes part of the output, then fails.
  InstallScript("ffmpeg/ffmpeg",
                "for last; do :; done\n"
                "echo 'Press [q] to stop, [?] for help'\n"
                "printf partial > \"$last\"\n"
                "echo 'Conversion failed!'\n"
                "exit 1\n");
  // A file of the same name from an earlier job stays until a new one replaces it.
  std::filesystem::create_directories(OutputDir());
  std::ofstream(OutputDir() / "fail.mp4") << "old";
  PrepareRequest("1fail", 1, 0);
  RunJob();
  const auto messages = observer.MessageTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Press [q] to stop, [?] for help\nConversion failed!\n");
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"fail.mp4"});
  std::ifstream in(OutputDir() / "fail.mp4");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old");
  // The streams stay with the manifest: the next run only converts.
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("fail", true));
  EXPECT_EQ(observer.StatusTexts().back(), Texts().converting);
}

TEST_F(JobTest, RangeThatNeverArrivesEndsTheJobKeepingOnlyTheRangesInPlace) {
  VideoItem item = SimpleVideo("1broken", "broken");
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(item);
  content.InjectFault(kAvcPath, {FaultKind::ShortBody, 2097153, 4});
  PrepareRequest("1broken", 1, 1);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().downloadFailedNetwork});
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("broken", false));
  EXPECT_TRUE(FileNames(OutputDir()).empty());
  EXPECT_TRUE(content.RequestsTo(kAudioPath).empty());
}

TEST_F(JobTest, FailedPageFetchesSayParseFailed) {
  VideoItem item = SimpleVideo("1ok", "ok");
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  struct Case {
    const char* name;
    std::string identifier;
    int kind, lookupKind;
    std::string pathAsked;
  };
  const Case cases[] = {
      {.name = "identifier with junk",
       .identifier = "1ok%21",
       .kind = 1,
       .lookupKind = 0,
       .pathAsked = "/video/BV1ok!"},
      {.name = "episode number on the forced path",
       .identifier = "327107",
       .kind = 0,
       .lookupKind = 1,
       .pathAsked = "/video/BV327107"},
      {.name = "unknown episode",
       .identifier = "1",
       .kind = 0,
       .lookupKind = 0,
       .pathAsked = "/bangumi/play/ep1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site.ClearRequests();
    state.lookupPath = c.lookupKind == 1 ? LookupPath::Forced : LookupPath::Page;
    PrepareRequest(c.identifier, c.kind, 0);
    RunJob();
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().parseFailed});
    // The page first; after it at most the APIs, which this site does not serve.
    const auto requests = site.Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.pathAsked);
    for (std::size_t i = 1; i < requests.size(); ++i)
      EXPECT_TRUE(requests[i].path.starts_with("/x/") || requests[i].path.starts_with("/pgc/"))
          << requests[i].path;
    EXPECT_TRUE(FileNames(CacheDir()).empty());
  }
  // Without a kind selected the job ends at once and says nothing.
  site.ClearRequests();
  state.lookupPath = LookupPath::Page;
  PrepareRequest("1ok", -1, 0);
  RunJob();
  EXPECT_TRUE(observer.MessageTexts().empty());
  EXPECT_TRUE(site.Requests().empty());
}

TEST_F(JobTest, OneJobAtATime) {
  VideoItem item = SimpleVideo("1busy", "busy");
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(item);
  content.InjectFault(kAvcPath, {FaultKind::Stall, 1048577, 1});
  PrepareRequest("1busy", 1, 1);
  DownloadJobs jobs;
  ASSERT_TRUE(jobs.Start(Request(), observer));
  ASSERT_TRUE(content.WaitForStall(10s));
  EXPECT_TRUE(jobs.Running());
  EXPECT_FALSE(jobs.Start(Request(), observer));
  content.ReleaseStalls();
  jobs.Wait();
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"busy.mp4"});
  // Once it has ended, the next one may start.
  EXPECT_TRUE(jobs.Start(Request(), observer));
  jobs.Wait();
}

TEST_F(JobTest, StopInTheMiddleOfATransferLeavesOnlyTheRangesInPlace) {
  VideoItem item = SimpleVideo("1stop", "stop");
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(item);
  content.InjectFault(kAvcPath, {FaultKind::Stall, 2097153, 1});
  // One range at a time, so ranges 1 and 2 are surely in place once 3 stalls.
  state.settings.connections = 1;
  PrepareRequest("1stop", 1, 1);
  DownloadJobs jobs;
  ASSERT_TRUE(jobs.Start(Request(), observer));
  ASSERT_TRUE(content.WaitForStall(10s));
  const auto asked = std::chrono::steady_clock::now();
  jobs.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_FALSE(jobs.Running());
  EXPECT_FALSE(jobs.Start(Request(), observer));  // nothing starts after the shutdown
  EXPECT_TRUE(observer.MessageTexts().empty());
  ASSERT_TRUE(observer.Result().has_value());
  EXPECT_EQ(FailedWith(*observer.Result()), FailureKind::Stopped);
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("stop", false));
  EXPECT_TRUE(FileNames(OutputDir()).empty());
}

TEST_F(JobTest, StopDuringConversionEndsTheJobsOwnToolAndLeavesOnlyTheStreams) {
  VideoItem item = SimpleVideo("1slow", "slow");
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  const auto pidFile = programDir / "tool.pid";
  InstallScript("ffmpeg/ffmpeg",
                "for last; do :; done\n"
                "echo 'Press [q] to stop, [?] for help'\n"
                "printf partial > \"$last\"\n"
                "echo $$ > '" +
                    pidFile.string() +
                    "'\n"
                    "exec sleep 60\n");
  PrepareRequest("1slow", 1, 0);
  DownloadJobs jobs;
  ASSERT_TRUE(jobs.Start(Request(), observer));
  // The tool writes its id, then sleeps under the same id.
  int pid = 0;
  ASSERT_TRUE(PollUntil([&] {
    std::ifstream(pidFile) >> pid;
    return pid > 0;
  }));
  const auto asked = std::chrono::steady_clock::now();
  jobs.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped
  EXPECT_TRUE(observer.MessageTexts().empty());
  // Every range is in place: the next run goes straight to the conversion.
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("slow", true));
  EXPECT_TRUE(FileNames(OutputDir()).empty());
}

}  // namespace
}  // namespace bv::test
