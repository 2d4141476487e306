// A video the site serves in several pieces, saved by bvsave-cli as a user runs
// it: the whole video in one MP4, also when a Ctrl-C stopped the first run in the
// second piece (the second run asks only for what is missing).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PiecesCliTest : public CliTest {
 protected:
  PiecesCliTest() {
    VideoItem item = SimpleVideo("1pieces", U8(u8"分段"));
    item.playInfoByQuality = {{80, PiecesPlayInfo(80)}};
    site.AddVideo(item);
  }

  fs::path Output() const { return Downloads() / U8(u8"分段-.mp4"); }
  std::vector<std::string> Get() const {
    return {"get", "-q", "--overwrite", "-o", Downloads().string(), "BV1pieces"};
  }
  std::int64_t PieceSize(int order) const {
    return static_cast<std::int64_t>(media.flvPieces[order - 1].bytes.size());
  }
};

TEST_F(PiecesCliTest, EveryPieceEndsUpInTheOneMp4EvenAfterACtrlC) {
  const CliRun whole = RunCli(Get());
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(FileNames(Downloads()), std::vector<std::string>{Output().filename().string()});
  const ProbedFile probed = Probe(Output());
  EXPECT_EQ(probed.codecs, (std::vector<std::string>{"h264", "aac"}));
  EXPECT_NEAR(probed.seconds, media.piecesSeconds, 0.15);
  const std::string oneGo = ReadAll(Output());
  fs::remove(Output());
  EXPECT_TRUE(FileNames(programDir / "cache").empty());

  content.InjectFault(PiecePath(2), {FaultKind::Stall, 1048577, 1});
  const pid_t pid = Start(Get());
  ASSERT_TRUE(content.WaitForStall(30s));
  for (int i = 0; i < 500 && RecordedInPlace(programDir / "cache", "video-2").empty(); ++i)
    std::this_thread::sleep_for(20ms);
  ::kill(pid, SIGINT);
  const CliRun stopped = Finish(pid);
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_FALSE(fs::exists(Output()));
  ASSERT_TRUE(ReleaseStalledRange(PiecePath(2), 1048577));
  const std::set<std::int64_t> first = RecordedInPlace(programDir / "cache", "video");
  const std::set<std::int64_t> second = RecordedInPlace(programDir / "cache", "video-2");
  ASSERT_FALSE(second.empty());

  content.ClearRequests();
  const CliRun resumed = RunCli(Get());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(ReadAll(Output()) == oneGo) << "the MP4 differs from a one-go run's";
  EXPECT_EQ(RangesAsked(PiecePath(1), "0-1"), ResumedRanges(PieceSize(1), first));
  EXPECT_EQ(RangesAsked(PiecePath(2), "0-1"), ResumedRanges(PieceSize(2), second));
  EXPECT_EQ(RangesAsked(PiecePath(3), "0-1"), MissingRanges(PieceSize(3), {}));
  EXPECT_TRUE(FileNames(programDir / "cache").empty());
}

}  // namespace
}  // namespace bv::test
