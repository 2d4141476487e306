// Whole jobs through DownloadJobs and a recording observer, against the fake site, the
// content server and the real ffmpeg: every kind of item lands as the right MP4
// under the right name with nothing left in cache/; the faults end cleanly, keeping
// only the ranges in place for the next run.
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
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "poll_until.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

class JobTest : public DownloadTest {
 protected:
  JobTest() { observer.SetYesNoAnswer(false); }

  // The output folder's path as the status line shows it, with `name` (UTF-8).
  Text OutputPath(const std::string& name) const {
    return OutputFolder(state.settings.programDirectory) + Utf8ToAnsi(name);
  }

  // A program in the program folder's place for ffmpeg or the player.
  void InstallScript(const std::string& relative, const std::string& body) {
    const auto path = programDir / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
};

TEST_F(JobTest, EveryKindOfItemBecomesOneMp4) {
  struct Case {
    const char* name;
    int kind;          // 组合框1: 0 EP, 1 BV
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
    EXPECT_EQ(observer.Result()->outcome, JobOutcome::Done);
    EXPECT_EQ(observer.Result()->outputPath, output);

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
  EXPECT_EQ(observer.Result()->outcome, JobOutcome::Done);
  EXPECT_TRUE(FileNames(CacheDir()).empty());
}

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

TEST_F(JobTest, TitlesAreNeverRunAsCommands) {
  const std::string title = "a \"$(touch pwned1)\" `touch pwned2` $HOME 'q'; touch pwned3";
  VideoItem item = SimpleVideo("1shell", title);
  item.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(item);
  PrepareRequest("1shell", 1, 0);
  RunJob();
  const std::string output = "a $(touch pwned1) `touch pwned2` $HOME 'q'; touch pwned3.mp4";
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{output});
  for (const auto& folder : {std::filesystem::current_path(), programDir, OutputDir()})
    for (const char* name : {"pwned1", "pwned2", "pwned3"})
      EXPECT_FALSE(std::filesystem::exists(folder / name)) << folder / name;
}

TEST_F(JobTest, LongChineseTitleIsDownloadedUnderAShortenedName) {
  std::string title;
  for (int i = 0; i < 120; ++i) title += U8(u8"长");
  VideoItem item = SimpleVideo("1long", title);
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};  // several parts per stream
  site.AddVideo(item);
  PrepareRequest("1long", 1, 1);
  RunJob();
  // 83 characters of three UTF-8 bytes each and ".mp4" fit in 255 bytes; 84 do not.
  std::string expected;
  for (int i = 0; i < 83; ++i) expected += U8(u8"长");
  expected += ".mp4";
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{expected});
  EXPECT_TRUE(FileNames(CacheDir()).empty());
  EXPECT_EQ(Probe(OutputDir() / expected).codecs, (std::vector<std::string>{"h264", "aac"}));
}

TEST_F(JobTest, LoginCookieNeverReachesAForeignContentHost) {
  // The streams live on another host name than the site.
  PlayAnswerShape playShape;
  playShape.qualities = StandardQualities();
  DashStream video = VideoEntries()[1];
  video.baseUrl = content.otherHostOrigin() + kHevcPath;
  DashStream audio = AudioEntry();
  audio.baseUrl = content.otherHostOrigin() + kAudioPath;
  playShape.video = {video};
  playShape.audio = {audio};
  VideoItem item = SimpleVideo("1foreign", "foreign");
  item.playInfoByQuality = {{80, PlayInfoJson(playShape)}};
  site.AddVideo(item);
  PrepareRequest("1foreign", 1, 0);
  RunJob();
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"foreign.mp4"});
  ASSERT_FALSE(content.Requests().empty());
  for (const auto& request : content.Requests()) EXPECT_FALSE(request.cookie) << request.path;
  for (const auto& request : site.Requests())
    EXPECT_NE(request.cookie.value_or("").find("SESSDATA="), std::string::npos);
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
  EXPECT_EQ(observer.Result()->outcome, JobOutcome::Stopped);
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
