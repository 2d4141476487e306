// The command line's progress output: the figures of a line, and when lines are
// written, with an injected clock.
#include "cli/terminal_observer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "net/code_pages.h"

namespace bv::cli {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLineTest, Figures) {
  const std::pair<TransferFigures, std::string> cases[] = {
      {{0, 10'000'000, 0, std::nullopt, std::nullopt}, "0% · 0.0 MB/10.0 MB"},
      {{5'000'000, 10'000'000, 50, 5e6, 1}, "50% · 5.0 MB/10.0 MB · 5.0 MB/s · 剩余 00:01"},
      {{1'000'000, 100'000'000, 1, 0.5e6, 198}, "1% · 1.0 MB/100.0 MB · 500.0 KB/s · 剩余 03:18"},
      {{10'000'000, 10'000'000, 100, 12e6, 0}, "100% · 10.0 MB/10.0 MB · 12.0 MB/s · 剩余 00:00"},
      // Stalled: a rate of 0 gives no time left.
      {{1'000'000, 10'000'000, 10, 0.0, std::nullopt}, "10% · 1.0 MB/10.0 MB · 0 B/s · 剩余 --:--"},
  };
  for (const auto& [figures, expected] : cases) EXPECT_EQ(ProgressLine(figures), expected);
}

class FakeClock {
 public:
  TerminalObserver::Clock::time_point Now() const { return now; }
  TerminalObserver::Clock::time_point now{};
};

TEST(TerminalObserverTest, LinesAtMostOnceASecondRedrawnAlwaysQuietNever) {
  struct Case {
    ProgressStyle style;
    std::size_t lines, redraws;
  };
  const Case cases[] = {
      // Steps 0.4 s apart: the status before the transfer, the step at 1.2 s, the
      // last step, and the status after the transfer.
      {.style = ProgressStyle::Lines, .lines = 4, .redraws = 0},
      {.style = ProgressStyle::Redrawn, .lines = 0, .redraws = 7},
      {.style = ProgressStyle::Quiet, .lines = 0, .redraws = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    std::ostringstream out;
    FakeClock clock;
    TerminalObserver observer(out, c.style, [&clock] { return clock.Now(); });
    observer.SetStatus(Utf8ToAnsi("合并中"));  // before a transfer: always shown
    observer.SetProgressMaximum(5);
    for (int step = 0; step < 5; ++step) {
      observer.StepProgress();
      observer.SetStatus(Utf8ToAnsi("下载视频中"));
      clock.now += 400ms;
    }
    observer.ResetProgress();
    observer.SetStatus(Utf8ToAnsi("转换中"));
    const std::string text = out.str();
    std::size_t lines = 0, redraws = 0;
    for (char ch : text) lines += ch == '\n';
    for (auto at = text.find("\r\033[K"); at != std::string::npos;
         at = text.find("\r\033[K", at + 1))
      ++redraws;
    EXPECT_EQ(redraws, c.redraws) << text;
    if (c.style != ProgressStyle::Redrawn) {
      EXPECT_EQ(lines, c.lines) << text;
    }
  }
}

TEST(TerminalObserverTest, NoticesEndARedrawnLineAndQuestionsAreAnsweredNo) {
  std::ostringstream out;
  TerminalObserver observer(out, ProgressStyle::Redrawn);
  observer.SetProgressMaximum(2);
  observer.StepProgress();
  observer.SetStatus("a");
  observer.Notice(Utf8ToAnsi("下载失败"));
  EXPECT_FALSE(observer.AskYesNo("open?"));
  observer.Finished(JobFailed(FailureKind::Network, Utf8ToAnsi("下载失败")));
  EXPECT_NE(out.str().find("\n下载失败\n"), std::string::npos) << out.str();
}

// A failed job's notices print in every style; a saved file's are notes for its
// summary line and never lines of their own, quiet or not.
TEST(TerminalObserverTest, NoticesPrintWhenTheJobFailedAndAreNotesWhenItSaved) {
  const std::string fallback = "当前画质解析不能..草！已选择最高清晰度,抱歉！";
  const std::string failure = "下载失败,请检查网络";
  const JobResult saved = FinishedOutput(JobEnd::Done, {});
  const JobResult networkFailed = JobFailed(FailureKind::Network, Utf8ToAnsi(failure));
  struct Case {
    const char* name;
    ProgressStyle style;
    JobResult result;
    std::string printed;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {.name = "saved, quiet",
       .style = ProgressStyle::Quiet,
       .result = saved,
       .printed = "",
       .notes = {fallback}},
      {.name = "saved, lines",
       .style = ProgressStyle::Lines,
       .result = saved,
       .printed = "",
       .notes = {fallback}},
      {.name = "saved, redrawn",
       .style = ProgressStyle::Redrawn,
       .result = saved,
       .printed = "",
       .notes = {fallback}},
      {.name = "network, quiet",
       .style = ProgressStyle::Quiet,
       .result = networkFailed,
       .printed = fallback + "\n" + failure + "\n",
       .notes = {}},
      {.name = "network, lines",
       .style = ProgressStyle::Lines,
       .result = networkFailed,
       .printed = fallback + "\n" + failure + "\n",
       .notes = {}},
      {.name = "skipped",
       .style = ProgressStyle::Quiet,
       .result = FinishedOutput(JobEnd::Skipped, {}),
       .printed = "",
       .notes = {}},
      {.name = "stopped",
       .style = ProgressStyle::Quiet,
       .result = JobFailed(FailureKind::Stopped),
       .printed = "",
       .notes = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    TerminalObserver observer(out, c.style);
    observer.Notice(Utf8ToAnsi(fallback));
    const bool failed = !c.result && c.result.error().kind == FailureKind::Network;
    if (failed) observer.Notice(Utf8ToAnsi(failure));
    EXPECT_EQ(out.str(), "");
    observer.Finished(c.result);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_EQ(observer.Notes(), c.notes);
  }
  EXPECT_EQ(NotesSuffix({}), "");
  EXPECT_EQ(NotesSuffix({"a", "b"}), " (a; b)");
}

TEST(TerminalObserverTest, LineShowsTheBytesTheJobReportsMeasuredOverTheLastSeconds) {
  std::ostringstream out;
  FakeClock clock;
  TerminalObserver observer(out, ProgressStyle::Redrawn, [&clock] { return clock.Now(); });
  observer.SetProgressMaximum(20);
  const auto step = [&](std::int64_t done) {
    observer.TransferredBytes(done, 20'000'000);
    observer.StepProgress();
    observer.SetStatus("s");
  };
  step(0);
  EXPECT_NE(out.str().find("s  0% · 0.0 MB/20.0 MB"), std::string::npos) << out.str();
  // 9 MB/s for 5 s, then 1 MB/s: after 10 s the line says 1 MB/s, not the average.
  clock.now += 5s;
  step(9'000'000);
  clock.now += 5s;
  step(14'000'000);
  EXPECT_NE(out.str().find("s  70% · 14.0 MB/20.0 MB · 1.0 MB/s · 剩余 00:06"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace bv::cli
