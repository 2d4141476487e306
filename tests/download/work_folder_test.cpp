// One work folder per job: jobs that run at the same time never share a file, and
// a job about to write an output another job (or another process) is writing is
// refused with a message, touching nothing.
#include "transfer/work_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "download/file_names.h"
#include "download/job_flow.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "test_text.h"
#include "util/percent_encoding.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

class WorkFolderTest : public DownloadTest {
 protected:
  WorkFolderTest() { observer.SetYesNoAnswer(false); }

  // The request of one of two jobs: the item, its kind and the second quality.
  void Prepare(JobRequest& target, const std::string& identifier, int kind) {
    PrepareRequest(identifier, kind, 1);
    target = Request();
  }

  // Both jobs at the same time, slowed down so that they overlap.
  void RunBoth() {
    content.SetRateCap(3 << 20);
    // Each observer hears how its job ended.
    std::thread first([this] { (void)RunDownloadJob(firstRequest, observer); });
    std::thread other([this] { (void)RunDownloadJob(secondRequest, second); });
    first.join();
    other.join();
  }

  Text Output(const std::string& name) const {
    return OutputFolder(state.settings.programDirectory) + Utf8ToAnsi(name);
  }

  JobRequest firstRequest, secondRequest;
  RecordingObserver second;
};

TEST_F(WorkFolderTest, JobsAtTheSameTimeNeverShareFiles) {
  // Two episodes of one series: once, their parts had the same names.
  for (const char* id : {"101", "102"}) {
    EpisodeItem episode;
    episode.epId = id;
    episode.cid = "6006";
    episode.bvid = "BV1ep";
    episode.seriesTitle = U8(u8"某科学");
    episode.titleFormat = std::string(id) == "101" ? U8(u8"第1话") : U8(u8"第2话");
    episode.playInfoByQuality = {{64, DashPlayInfo(64)}};
    site.AddEpisode(episode);
  }
  Prepare(firstRequest, "101", 0);
  Prepare(secondRequest, "102", 0);
  RunBoth();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  EXPECT_EQ(second.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  const std::string first = U8(u8"某科学-第1话.mp4"), other = U8(u8"某科学-第2话.mp4");
  EXPECT_EQ(FileNames(OutputDir()), (std::vector<std::string>{first, other}));
  for (const auto& name : {first, other}) {
    const ProbedFile probed = Probe(OutputDir() / name);
    EXPECT_EQ(probed.codecs, (std::vector<std::string>{"h264", "aac"})) << name;
    EXPECT_NEAR(probed.seconds, media.seconds, 0.1) << name;
  }
  EXPECT_TRUE(FileNames(CacheDir()).empty());
}

TEST_F(WorkFolderTest, SecondWriterOfOneOutputIsRefused) {
  // Two videos with one title make one output file.
  for (const char* id : {"1same", "1also"}) {
    VideoItem item;
    item.id = id;
    item.cid = "5005";
    item.title = "same";
    item.playInfoByQuality = {{64, DashPlayInfo(64)}};
    site.AddVideo(item);
  }
  const Text output = Output("same.mp4");
  Prepare(firstRequest, "1same", 1);
  Prepare(secondRequest, "1also", 1);
  RunBoth();
  std::vector<Text> messages = observer.MessageTexts();
  for (const Text& text : second.MessageTexts()) messages.push_back(text);
  std::sort(messages.begin(), messages.end());
  std::vector<Text> expected = {Texts().openVideoQuestion, Texts().outputBusy + output};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"same.mp4"});
  EXPECT_TRUE(FileNames(CacheDir()).empty());

  // Another process holding the output's lock: the job is refused and writes
  // nothing; once that process has ended, the same job goes through.
  std::filesystem::remove(OutputDir() / "same.mp4");
  const Text lock = CacheFolder(state.settings.programDirectory) + Md5Hex(output) + ".lock";
  const std::string lockPath = AnsiToUtf8(lock);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Only async-signal-safe calls in the child of a threaded process.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  Prepare(firstRequest, "1same", 1);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().outputBusy + output});
  EXPECT_TRUE(FileNames(OutputDir()).empty());
  EXPECT_EQ(FileNames(CacheDir()), std::vector<std::string>{AnsiToUtf8(Md5Hex(output)) + ".lock"});
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  Prepare(firstRequest, "1same", 1);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"same.mp4"});
}

TEST_F(WorkFolderTest, FoldersUnusedForAWeekGoAtTheNextJob) {
  namespace fs = std::filesystem;
  const fs::path cache = CacheDir();
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    std::string name;
    std::chrono::hours age;
    bool locked;
    bool stays;
  };
  const Case cases[] = {
      {.name = std::string(32, 'a'),
       .age = std::chrono::hours(8 * 24),
       .locked = false,
       .stays = false},
      {.name = std::string(32, 'b'),
       .age = std::chrono::hours(6 * 24),
       .locked = false,
       .stays = true},
      {.name = std::string(32, 'c'),
       .age = std::chrono::hours(30 * 24),
       .locked = true,
       .stays = true},  // a running job's
      {.name = "keep-me",
       .age = std::chrono::hours(30 * 24),
       .locked = false,
       .stays = true},  // not one of ours
  };
  std::vector<Result<FileLock>> locks;
  for (const Case& c : cases) {
    fs::create_directories(cache / c.name);
    std::ofstream(cache / c.name / "part_001.m4s") << "bytes";
    fs::last_write_time(cache / c.name, now - c.age);
    if (c.locked)
      locks.push_back(FileLock::TryLock(Utf8ToAnsi((cache / c.name).string()) + ".lock"));
  }
  VideoItem item;
  item.id = "1sweep";
  item.cid = "5005";
  item.title = "sweep";
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(item);
  // A killed job's lock left beside its folder goes with the folder; a lock whose
  // folder is gone goes too, unless a job holds it.
  std::ofstream(cache / (std::string(32, 'a') + ".lock"));
  std::ofstream(cache / (std::string(32, 'd') + ".lock"));
  locks.push_back(FileLock::TryLock(Utf8ToAnsi((cache / std::string(32, 'e')).string()) + ".lock"));
  std::ofstream(cache / "keep-me.lock");
  PrepareRequest("1sweep", 1, 1);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  for (const Case& c : cases) EXPECT_EQ(fs::exists(cache / c.name), c.stays) << c.name;
  EXPECT_FALSE(fs::exists(cache / (std::string(32, 'a') + ".lock")));
  EXPECT_FALSE(fs::exists(cache / (std::string(32, 'd') + ".lock")));
  EXPECT_TRUE(fs::exists(cache / (std::string(32, 'c') + ".lock")));
  EXPECT_TRUE(fs::exists(cache / (std::string(32, 'e') + ".lock")));
  EXPECT_TRUE(fs::exists(cache / "keep-me.lock"));
}

}  // namespace
}  // namespace bv::test
