// A single-file video the site serves in several pieces ("durl" with several
// entries, listed out of order, each with its size and a backup): every piece is
// fetched in the order they play, in ranges like any stream, and the pieces are
// joined by the real ffmpeg into the one output; a piece that cannot be had, or
// only in another size, fails the job; a job stopped in the second piece goes on
// with only what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download_fixture.h"
#include "net/system_texts.h"
#include "progress/byte_size.h"
#include "test_text.h"
#include "transfer/range_plan.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSecondRange = 1048577;

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Sorted(std::vector<std::string> ranges) {
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

class SegmentsTest : public DownloadTest {
 protected:
  SegmentsTest() {
    observer.SetYesNoAnswer(false);
    VideoItem item = SimpleVideo("1pieces", U8(u8"分段"));
    item.playInfoByQuality = {{80, PiecesPlayInfo(80)}, {32, PiecesPlayInfo(32)}};
    site.AddVideo(item);
  }

  std::int64_t PieceSize(int order) const {
    return static_cast<std::int64_t>(media.flvPieces[order - 1].bytes.size());
  }

  void Prepare(int connections) {
    observer.SetProgressPosition(0);
    state.settings.connections = connections;
    PrepareRequest("1pieces", 1, 2);
    content.ClearRequests();
  }

  // The job to its end; the MP4's bytes (empty when none), removed.
  std::string Download(int connections) {
    Prepare(connections);
    RunJob();
    const auto output = OutputDir() / U8(u8"分段-.mp4");
    std::string bytes = ReadBytes(output);
    std::filesystem::remove(output);
    return bytes;
  }

  // The status texts a piece of `total` bytes shows, one per range.
  static std::vector<Text> PieceStatuses(std::int64_t total) {
    const RangePlan plan = PlanRanges(total);
    std::vector<Text> texts;
    for (std::int64_t part = 1; part <= plan.rangeCount; ++part)
      texts.push_back(Texts().downloadingVideo +
                      FormatByteSize(static_cast<double>(total - RangeAt(plan, part).end)));
    return texts;
  }

  // Every piece restored to what the site serves.
  void ServeAllPieces() {
    for (int order = 1; order <= 3; ++order)
      for (const bool backup : {false, true})
        content.AddStream(PiecePath(order, backup), media.flvPieces[order - 1].bytes);
  }
};

TEST_F(SegmentsTest, EveryPieceIsFetchedInOrderAndJoinedIntoOneMp4) {
  std::string first;
  for (const int connections : {1, 4}) {
    SCOPED_TRACE("connections " + std::to_string(connections));
    const std::string output = Download(connections);
    ASSERT_FALSE(output.empty());
    if (first.empty()) first = output;
    EXPECT_TRUE(output == first) << "the MP4 differs between 1 and 4 connections";
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
    EXPECT_TRUE(MadeOutput(*observer.Result()));
    EXPECT_TRUE(FileNames(CacheDir()).empty());

    const auto file = programDir / "probe.mp4";
    std::ofstream(file, std::ios::binary) << output;
    const ProbedFile probed = Probe(file);
    std::filesystem::remove(file);
    EXPECT_EQ(probed.codecs, (std::vector<std::string>{"h264", "aac"}));
    // All of the video: a job that kept a piece only would be a second or two.
    EXPECT_NEAR(probed.seconds, media.piecesSeconds, 0.15);

    // Each piece whole, from its own address, after the one before it.
    std::size_t lastOfPrevious = 0;
    for (int order = 1; order <= 3; ++order) {
      SCOPED_TRACE("piece " + std::to_string(order));
      EXPECT_EQ(RangesAsked(PiecePath(order), "0-1"), MissingRanges(PieceSize(order), {}));
      EXPECT_TRUE(content.RequestsTo(PiecePath(order, true)).empty());
      const auto requests = content.Requests();
      std::size_t firstOfThis = requests.size(), lastOfThis = 0;
      for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].path != PiecePath(order)) continue;
        firstOfThis = std::min(firstOfThis, i);
        lastOfThis = std::max(lastOfThis, i);
      }
      if (order > 1) {
        EXPECT_GT(firstOfThis, lastOfPrevious);
      }
      lastOfPrevious = lastOfThis;
    }

    // The status line runs through each piece in turn, then the join; the bar
    // starts again from 0 for each piece.
    std::vector<Text> statuses;
    for (int order = 1; order <= 3; ++order)
      for (const Text& text : PieceStatuses(PieceSize(order))) statuses.push_back(text);
    statuses.push_back(Texts().joiningVideo);
    statuses.push_back(Texts().converting);
    statuses.push_back(Texts().downloadDoneFolder + OutputFolder(state.settings.programDirectory) +
                       Utf8ToAnsi(U8(u8"分段-.mp4")));
    EXPECT_EQ(observer.StatusTexts(), statuses);
    std::vector<std::pair<RecordingObserver::EventKind, int>> bar;
    using Kind = RecordingObserver::EventKind;
    for (int order = 1; order <= 3; ++order) {
      if (order > 1) bar.emplace_back(Kind::ProgressPosition, 0);
      const RangePlan plan = PlanRanges(PieceSize(order));
      bar.emplace_back(Kind::ProgressMaximum, plan.barMaximum);
      for (int step = 1; step <= plan.rangeCount; ++step)
        bar.emplace_back(Kind::ProgressPosition, step);
    }
    bar.emplace_back(Kind::ProgressPosition, 0);  // the join
    std::vector<std::pair<RecordingObserver::EventKind, int>> seen;
    for (const auto& event : observer.ProgressEvents()) seen.emplace_back(event.kind, event.number);
    EXPECT_EQ(seen, bar);
  }
}

TEST_F(SegmentsTest, APieceOfAnotherSizeOrNoneAtAllFailsTheJob) {
  const std::string clean = Download(1);
  ASSERT_FALSE(clean.empty());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> served;  // path, bytes
    std::vector<std::pair<std::string, Fault>> faults;
    bool done;
    int piecesKept;  // failed: the pieces whose files stay for the next run
  };
  const std::string otherSize = media.flvPieces[1].bytes + "tail";
  const Fault unavailable{FaultKind::ServiceUnavailable, kSecondRange, 4};
  const Case cases[] = {
      {.name = "piece 2's address serves another size, its backup the right one",
       .served = {{PiecePath(2), otherSize}},
       .faults = {},
       .done = true,
       .piecesKept = 0},
      {.name = "piece 2's base dies in the middle, its backup serves",
       .served = {},
       .faults = {{PiecePath(2), unavailable}},
       .done = true,
       .piecesKept = 0},
      {.name = "piece 2 only in another size",
       .served = {{PiecePath(2), otherSize}, {PiecePath(2, true), otherSize}},
       .faults = {},
       .done = false,
       .piecesKept = 1},
      {.name = "piece 3 nowhere to be had",
       .served = {{PiecePath(3), ""}, {PiecePath(3, true), ""}},
       .faults = {},
       .done = false,
       .piecesKept = 2},
  };
  for (const int connections : {1, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", connections " + std::to_string(connections));
      ServeAllPieces();
      for (const auto& [path, bytes] : c.served) {
        // An empty stream stands for none: the host answers 416 to every range.
        content.AddStream(path, bytes);
      }
      for (const auto& [path, fault] : c.faults) content.InjectFault(path, fault);
      const std::string output = Download(connections);
      if (c.done) {
        EXPECT_TRUE(output == clean) << "the MP4 differs from a clean run's";
        EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
        EXPECT_TRUE(FileNames(CacheDir()).empty());
      } else {
        EXPECT_TRUE(output.empty());
        EXPECT_EQ(FailedWith(*observer.Result()), FailureKind::Network);
        EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().downloadFailedNetwork});
        EXPECT_TRUE(FileNames(OutputDir()).empty());
        // The pieces before the failed one stay whole, recorded, for the next run.
        std::vector<std::string> kept = ResumeFiles(U8(u8"分段"), false);
        const std::string digest = kept.front().substr(0, 32);
        for (int piece = 2; piece <= c.piecesKept; ++piece)
          kept.push_back(digest + "_" + std::to_string(piece) + ".m4s");
        EXPECT_EQ(KeptForResume(CacheDir()), Sorted(kept));
        for (int piece = 1; piece <= c.piecesKept; ++piece) {
          const std::string record = piece == 1 ? "video" : "video-" + std::to_string(piece);
          EXPECT_EQ(RecordedInPlace(CacheDir(), record).size(),
                    static_cast<std::size_t>(PlanRanges(PieceSize(piece)).rangeCount));
        }
      }
      std::filesystem::remove_all(CacheDir());
      content.ClearFaults();
    }
  }
}

TEST_F(SegmentsTest, StoppedInTheSecondPieceGoesOnWithOnlyTheMissingRanges) {
  const std::string oneGo = Download(1);
  ASSERT_FALSE(oneGo.empty());
  const auto statuses = observer.StatusTexts();
  for (const int connections : {1, 4}) {
    SCOPED_TRACE("connections " + std::to_string(connections));
    content.InjectFault(PiecePath(2), {FaultKind::Stall, kSecondRange, 1});
    Prepare(connections);
    {
      DownloadJobs jobs;
      ASSERT_TRUE(jobs.Start(Request(), observer));
      ASSERT_TRUE(content.WaitForStall(20s));
      for (int i = 0; i < 500 && RecordedInPlace(CacheDir(), "video-2").empty(); ++i)
        std::this_thread::sleep_for(20ms);
      jobs.Shutdown();
    }
    ASSERT_EQ(FailedWith(*observer.Result()), FailureKind::Stopped);
    ASSERT_TRUE(ReleaseStalledRange(PiecePath(2), kSecondRange));

    const std::set<std::int64_t> first = RecordedInPlace(CacheDir(), "video");
    const std::set<std::int64_t> second = RecordedInPlace(CacheDir(), "video-2");
    ASSERT_EQ(first.size(), static_cast<std::size_t>(PlanRanges(PieceSize(1)).rangeCount));
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(RecordedInPlace(CacheDir(), "video-3").empty());
    const std::string digest = ResumeFiles(U8(u8"分段"), false).front().substr(0, 32);
    EXPECT_EQ(KeptForResume(CacheDir()),
              Sorted({digest + ".m4s", digest + "_2.m4s", "resume.txt"}));

    EXPECT_TRUE(Download(connections) == oneGo) << "the MP4 differs from a one-go job's";
    // Piece 1 is only checked (its first bytes asked once more), piece 2 checked and
    // finished, piece 3 fetched whole.
    EXPECT_EQ(RangesAsked(PiecePath(1), "0-1"), ResumedRanges(PieceSize(1), first));
    EXPECT_EQ(RangesAsked(PiecePath(2), "0-1"), ResumedRanges(PieceSize(2), second));
    EXPECT_EQ(RangesAsked(PiecePath(3), "0-1"), MissingRanges(PieceSize(3), {}));
    EXPECT_EQ(observer.StatusTexts(), statuses);
    EXPECT_TRUE(FileNames(CacheDir()).empty());
  }
}

}  // namespace
}  // namespace bv::test
