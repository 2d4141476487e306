// bvsave-cli interrupted and on a terminal: a get that was interrupted or killed
// goes on where it stopped when run again, and the progress line is redrawn in
// place on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_fixture.h"
#include "fake_site_api.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(CliTest, InterruptedOrKilledGetGoesOnWhereItStoppedWhenRunAgain) {
  const std::vector<std::string> get = {"get",    "--codec", "avc", "-o", Downloads().string(),
                                        "BV1good"};
  const fs::path output = Downloads() / U8(u8"好 视频.mp4");
  ASSERT_EQ(RunCli(get).status, 0);
  const std::string oneGo = ReadAll(output);
  fs::remove(output);
  const auto videoSize = static_cast<std::int64_t>(media.avcVideo.bytes.size());
  struct Case {
    int signal;
    int status;
  };
  // A hang-up (the terminal closed) stops as Ctrl-C does.
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGHUP, 130}, Case{SIGKILL, 128 + SIGKILL}}) {
    SCOPED_TRACE(c.signal);
    content.InjectFault(kAvcPath, {FaultKind::Stall, 2097153, 1});
    const pid_t pid = Start(get);
    ASSERT_TRUE(content.WaitForStall(20s));
    // With several connections the ranges before the stalled one may still be
    // on their way; the signal comes once one is in place.
    for (int i = 0; i < 500 && RecordedInPlace(programDir / "cache", "video").empty(); ++i)
      std::this_thread::sleep_for(20ms);
    const auto asked = std::chrono::steady_clock::now();
    ::kill(pid, c.signal);
    const CliRun run = Finish(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.signal != SIGKILL) {
      EXPECT_NE(run.err.find("interrupted"), std::string::npos);
    }
    EXPECT_TRUE(FileNames(Downloads()).empty());
    // Only the ranges in place stay, with their manifest; a killed process leaves
    // its lock file too, which the next run takes over.
    const std::set<std::int64_t> inPlace = RecordedInPlace(programDir / "cache", "video");
    EXPECT_FALSE(inPlace.empty());
    ASSERT_TRUE(ReleaseStalledRange(kAvcPath, 2097153));
    content.ClearRequests();

    EXPECT_EQ(RunCli(get).status, 0);
    EXPECT_TRUE(ReadAll(output) == oneGo) << "the MP4 differs from a one-go run's";
    // The ranges in place are only checked against the host (a window of the
    // first one), never fetched again.
    EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
              ResumedRanges(videoSize, inPlace));
    EXPECT_TRUE(FileNames(programDir / "cache").empty());
    fs::remove(output);
  }
}

TEST_F(CliTest, OnATerminalTheProgressLineIsRedrawnInPlace) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The AVC stream has several ranges; slow enough that a rate is measured (one
  // connection: the cap paces each).
  content.SetRateCap(4 << 20);
  const pid_t pid =
      Start({"get", "--codec", "avc", "--connections", "1", "-o", Downloads().string(), "BV1good"},
            slave);
  ::close(slave);
  std::string screen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  const CliRun run = Finish(pid);
  EXPECT_EQ(run.status, 0) << screen;
  std::size_t redraws = 0;
  for (std::size_t at = screen.find("\r\033[K"); at != std::string::npos;
       at = screen.find("\r\033[K", at + 1))
    ++redraws;
  EXPECT_GE(redraws, 3u) << screen;
  EXPECT_NE(screen.find("%"), std::string::npos);
  EXPECT_NE(screen.find("MB/s"), std::string::npos);
}

}  // namespace
}  // namespace bv::test
