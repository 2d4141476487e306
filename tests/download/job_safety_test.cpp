// What a job takes from the site never steers this machine: titles are never run
// as commands, a long title becomes a shortened name, and the login cookie never
// reaches a content host of another site.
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

}  // namespace
}  // namespace bv::test
