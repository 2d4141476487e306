// bvsave-cli as a process among others: a second Ctrl-C ends it at once with its
// media tool, a reader that went away does not kill it, and what the site sends
// reaches the terminal without control sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli_fixture.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Whether process `pid` still runs: it exists and is not a zombie waiting to be
// reaped by whoever inherited it.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

// Whether `pid` (our child) has ended, without waiting for it.
bool Ended(pid_t pid) {
  return !Running(pid);
}

class CliProcessTest : public CliTest {
 protected:
  // A media tool in the program's folder (where the program looks first) that
  // says where it runs and then takes its time, deaf to the polite request to end.
  fs::path InstallSlowMediaTool() {
    const fs::path pidFile = programDir / "media-tool.pid";
    fs::create_directories(programDir / "ffmpeg");
    const fs::path tool = programDir / "ffmpeg" / "ffmpeg";
    std::ofstream(tool) << "#!/bin/sh\n"
                        << "trap '' TERM INT\n"
                        << "echo $$ > '" << pidFile.string() << ".part'\n"
                        << "mv '" << pidFile.string() << ".part' '" << pidFile.string() << "'\n"
                        << "exec sleep 60\n";
    fs::permissions(tool, fs::perms(0755));
    return pidFile;
  }
};

TEST_F(CliProcessTest, ASecondInterruptEndsItAtOnceWithItsMediaTool) {
  const fs::path pidFile = InstallSlowMediaTool();
  const pid_t cli = Start({"get", "-q", "-o", Downloads().string(), "BV1good"});
  for (int i = 0; i < 3000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(pidFile)) << ReadAll(ErrPath());
  const pid_t tool = std::stoi(ReadAll(pidFile));
  ASSERT_TRUE(Running(tool));

  // The first asks for a clean stop, which waits for the tool to end.
  ::kill(cli, SIGINT);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(Ended(cli));
  // The second does not wait.
  const auto asked = Clock::now();
  ::kill(cli, SIGINT);
  const CliRun run = Finish(cli);
  EXPECT_LT(Clock::now() - asked, 1s);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos);
  for (int i = 0; i < 200 && Running(tool); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Running(tool));
  if (Running(tool)) ::kill(tool, SIGKILL);
  EXPECT_TRUE(FileNames(Downloads()).empty());
}

// `bvsave-cli info … | head -c1`: the reader is gone before the program writes.
TEST_F(CliProcessTest, AReaderThatWentAwayDoesNotKillIt) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"info", "BV1good"},
        std::vector<std::string>{"info", "--json", "BV1good", "BV1good"}}) {
    SCOPED_TRACE(arguments.size());
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    ChildStreams streams;
    streams.outFd = ends[1];
    streams.errFile = ErrPath().string();
    std::vector<std::string> argv = {(programDir / "bvsave-cli").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = SpawnProgram(argv, environment_, streams);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid), 0) << ReadAll(ErrPath());
  }
}

TEST_F(CliProcessTest, SiteTextsReachTheTerminalWithoutControls) {
  // A retitled window, a cleared screen, a bell, a carriage return that would
  // overwrite the line, DEL.
  const std::string hostile =
      "A\x1b]0;owned\x07"
      "B\x1b[2J\x1b[31mC\x07\rD\x7f"
      "E";
  VideoItem video = SimpleVideo("1esc", hostile);
  video.playInfoByQuality = {{80, DashPlayInfo(80)}};
  site.AddVideo(video);
  const auto clean = [](const std::string& text) {
    return text.find_first_of("\x1b\x07\r\x7f") == std::string::npos;
  };
  const CliRun text = RunCli({"info", "BV1esc"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("title: ABCDE\n"), std::string::npos) << text.out;
  EXPECT_TRUE(clean(text.out));
  const CliRun json = RunCli({"info", "--json", "BV1esc"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["title"], "ABCDE");
  // The saved file's name, as printed.
  const CliRun get = RunCli({"get", "-o", Downloads().string(), "BV1esc"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_TRUE(clean(get.err)) << get.err;
}

}  // namespace
}  // namespace bv::test
