#include "progress/rate_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace bv {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr std::int64_t kMB = 1000000;

struct Step {
  int atMs;
  std::int64_t done;
};

// A transfer as a list of updates at given times, then the figures at `queryMs`.
struct MeterCase {
  const char* name;
  std::int64_t total;
  std::vector<Step> steps;
  int queryMs;
  int percent;
  std::optional<double> rate;
  std::optional<std::int64_t> secondsLeft;
};

TEST(RateMeterTest, FiguresFollowTheLastSecondsOfTheTransfer) {
  const MeterCase cases[] = {
      {"nothing counted yet", 10 * kMB, {}, 1000, 0, std::nullopt, std::nullopt},
      {"steady 1 MB/s",
       20 * kMB,
       {{2000, 2 * kMB}, {4000, 4 * kMB}, {6000, 6 * kMB}, {8000, 8 * kMB}},
       8000,
       40,
       1e6,
       12},
      // 10 MB/s for 5 s, then 1 MB/s: the window sees only the slow part, where an
      // average since the start would say 5.5 MB/s.
      {"slows down",
       100 * kMB,
       {{1000, 10 * kMB}, {5000, 50 * kMB}, {6000, 51 * kMB}, {8000, 53 * kMB}, {10000, 55 * kMB}},
       10000,
       55,
       1e6,
       45},
      {"stalled for a whole window",
       10 * kMB,
       {{1000, 1 * kMB}, {5000, 5 * kMB}},
       11000,
       50,
       0.0,
       std::nullopt},
      // Nothing arrived inside the window: the span reaches back to the last count.
      {"sparse updates", 16 * kMB, {{8000, 8 * kMB}}, 8000, 50, 1e6, 8},
      {"rate falls while waiting", 16 * kMB, {{8000, 8 * kMB}}, 10000, 50, 0.8e6, 10},
      {"all in", 3 * kMB, {{1000, 1 * kMB}, {3000, 3 * kMB}}, 3000, 100, 1e6, 0},
      {"percent rounds down", 1000, {{1000, 999}}, 1000, 99, 999.0, 1},
      {"time left rounds up", 3 * kMB, {{1000, 2 * kMB}}, 1000, 66, 2e6, 1},
      {"unknown size", 0, {{1000, 2 * kMB}}, 1000, 0, 2e6, std::nullopt},
      // A smaller count starts over: the earlier bytes do not inflate the rate.
      {"restart", 10 * kMB, {{1000, 5 * kMB}, {2000, 0}, {4000, 2 * kMB}}, 4000, 20, 1e6, 8},
  };
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TimePoint now{};
    RateMeter meter([&now] { return now; }, milliseconds(5000));
    meter.Start(c.total);
    for (const Step& step : c.steps) {
      now = TimePoint{} + milliseconds(step.atMs);
      meter.Update(step.done);
    }
    now = TimePoint{} + milliseconds(c.queryMs);
    const TransferFigures figures = meter.Figures();
    EXPECT_EQ(figures.percent, c.percent);
    ASSERT_EQ(figures.bytesPerSecond.has_value(), c.rate.has_value());
    if (c.rate) {
      EXPECT_NEAR(*figures.bytesPerSecond, *c.rate, 1e-6 * *c.rate + 1e-9);
    }
    EXPECT_EQ(figures.secondsLeft, c.secondsLeft);
  }
}

TEST(RateMeterTest, StartForgetsTheLastTransfer) {
  TimePoint now{};
  RateMeter meter([&now] { return now; });
  meter.Start(4 * kMB);
  now += milliseconds(1000);
  meter.Update(4 * kMB);
  meter.Start(8 * kMB);  // the next stream, at once
  const TransferFigures figures = meter.Figures();
  EXPECT_EQ(figures.done, 0);
  EXPECT_EQ(figures.total, 8 * kMB);
  EXPECT_EQ(figures.percent, 0);
  EXPECT_FALSE(figures.bytesPerSecond);
}

TEST(TransferFiguresTest, FormatsRatesTimesAndTheWholeLine) {
  const std::pair<double, const char*> rates[] = {
      {0, "0 B/s"},         {-5, "0 B/s"},        {512, "512 B/s"},         {999.4, "999 B/s"},
      {999.6, "1.0 KB/s"},  {8300, "8.3 KB/s"},   {999.94e3, "999.9 KB/s"}, {999.96e3, "1.0 MB/s"},
      {8.36e6, "8.4 MB/s"}, {1.26e9, "1.3 GB/s"}, {4.2e12, "4200.0 GB/s"},
  };
  for (const auto& [rate, text] : rates) EXPECT_EQ(FormatRate(rate), text) << rate;

  const std::pair<std::optional<std::int64_t>, const char*> times[] = {
      {0, "00:00"},      {12, "00:12"},     {3599, "59:59"},
      {3600, "1:00:00"}, {3723, "1:02:03"}, {359999, "99:59:59"},
      {360000, "--:--"}, {-1, "--:--"},     {std::nullopt, "--:--"},
  };
  for (const auto& [seconds, text] : times) EXPECT_EQ(FormatTimeLeft(seconds), text);

  const std::pair<TransferFigures, const char*> lines[] = {
      {{420, 1000, 42, 8.3e6, 12}, "42% · 8.3 MB/s · 剩余 00:12"},
      {{0, 1000, 0, std::nullopt, std::nullopt}, "0% · -- B/s · 剩余 --:--"},
      {{1000, 1000, 100, 2e6, 0}, "100% · 2.0 MB/s · 剩余 00:00"},
      {{5000, 0, 0, 1500.0, std::nullopt}, "1.5 KB/s · 剩余 --:--"},
  };
  for (const auto& [figures, text] : lines) EXPECT_EQ(FormatTransferFigures(figures), text);
}

}  // namespace
}  // namespace bv
