/*
 * Drives RateMeter with a clock the test sets by hand, checks its percent, rate and time-left
 * figures against worked values, then checks the text made from such figures. Each table case
 * builds a new meter, starts it with a total, moves the clock and reports a count for each step,
 * then moves the clock to the query time and reads the figures. Nothing sleeps, so the results
 * depend on the table's numbers alone.
 */
#include "progress/rate_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace bv {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr std::int64_t kMB = 1000000;

struct Step {
  // Counted from the clock's zero, which is also the moment Start is called.
  int atMs;
  // The running total at that time, not the bytes added since the step before.
  std::int64_t done;
};

// A transfer as a list of updates at given times, then the figures at `queryMs`.
struct MeterCase {
  const char* name;
  std::int64_t total;
  std::vector<Step> steps;
  // At or after the last step in each case, so the clock never runs backwards.
  int queryMs;
  int percent;
  std::optional<double> rate;
  // Empty where no end can be worked out: no count yet, a rate of zero or an unknown total.
  // Otherwise the rest over the rate, rounded up: 1 MB left at 2 MB/s is 0.5 s and reads 1.
  std::optional<std::int64_t> secondsLeft;
};

TEST(RateMeterTest, FiguresFollowTheLastSecondsOfTheTransfer) {
  // In "slows down" the 5 s window at 10 s opens at 5 s: 55 - 50 = 5 MB in 5 s is 1 MB/s, and the
  // 45 MB left take 45 s. In "rate falls while waiting" no new count comes, but the span grows: 8
  // MB over 10 s is 0.8 MB/s.
  const MeterCase cases[] = {
      {.name = "nothing counted yet",
       .total = 10 * kMB,
       .steps = {},
       .queryMs = 1000,
       .percent = 0,
       .rate = std::nullopt,
       .secondsLeft = std::nullopt},
      {.name = "steady 1 MB/s",
       .total = 20 * kMB,
       .steps = {{2000, 2 * kMB}, {4000, 4 * kMB}, {6000, 6 * kMB}, {8000, 8 * kMB}},
       .queryMs = 8000,
       .percent = 40,
       .rate = 1e6,
       .secondsLeft = 12},
      // 10 MB/s for 5 s, then 1 MB/s: the window sees only the slow part, where an
      // average since the start would say 5.5 MB/s.
      {.name = "slows down",
       .total = 100 * kMB,
       .steps = {{1000, 10 * kMB},
                 {5000, 50 * kMB},
                 {6000, 51 * kMB},
                 {8000, 53 * kMB},
                 {10000, 55 * kMB}},
       .queryMs = 10000,
       .percent = 55,
       .rate = 1e6,
       .secondsLeft = 45},
      {.name = "stalled for a whole window",
       .total = 10 * kMB,
       .steps = {{1000, 1 * kMB}, {5000, 5 * kMB}},
       .queryMs = 11000,
       .percent = 50,
       .rate = 0.0,
       .secondsLeft = std::nullopt},
      // Nothing arrived inside the window: the span reaches back to the last count.
      {.name = "sparse updates",
       .total = 16 * kMB,
       .steps = {{8000, 8 * kMB}},
       .queryMs = 8000,
       .percent = 50,
       .rate = 1e6,
       .secondsLeft = 8},
      {.name = "rate falls while waiting",
       .total = 16 * kMB,
       .steps = {{8000, 8 * kMB}},
       .queryMs = 10000,
       .percent = 50,
       .rate = 0.8e6,
       .secondsLeft = 10},
      {.name = "all in",
       .total = 3 * kMB,
       .steps = {{1000, 1 * kMB}, {3000, 3 * kMB}},
       .queryMs = 3000,
       .percent = 100,
       .rate = 1e6,
       .secondsLeft = 0},
      {.name = "percent rounds down",
       .total = 1000,
       .steps = {{1000, 999}},
       .queryMs = 1000,
       .percent = 99,
       .rate = 999.0,
       .secondsLeft = 1},
      {.name = "time left rounds up",
       .total = 3 * kMB,
       .steps = {{1000, 2 * kMB}},
       .queryMs = 1000,
       .percent = 66,
       .rate = 2e6,
       .secondsLeft = 1},
      {.name = "unknown size",
       .total = 0,
       .steps = {{1000, 2 * kMB}},
       .queryMs = 1000,
       .percent = 0,
       .rate = 2e6,
       .secondsLeft = std::nullopt},
      // A smaller count starts over: the earlier bytes do not inflate the rate.
      {.name = "restart",
       .total = 10 * kMB,
       .steps = {{1000, 5 * kMB}, {2000, 0}, {4000, 2 * kMB}},
       .queryMs = 4000,
       .percent = 20,
       .rate = 1e6,
       .secondsLeft = 8},
  };
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the meter, whose clock lambda holds a reference to it and reads each new
    // value set below.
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
    // Stops the test on a mismatch, because the lines below read through both optionals.
    ASSERT_EQ(figures.bytesPerSecond.has_value(), c.rate.has_value());
    if (c.rate) {
      // The tolerance scales with the rate; the small fixed part keeps it above zero for the
      // stalled case, where the expected rate is 0.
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
  // The clock does not move between this call and Figures, so there is no span to take a rate from
  // and the rate must be empty, not the 4 MB/s of the transfer before.
  meter.Start(8 * kMB);  // the next stream, at once
  const TransferFigures figures = meter.Figures();
  EXPECT_EQ(figures.done, 0);
  EXPECT_EQ(figures.total, 8 * kMB);
  EXPECT_EQ(figures.percent, 0);
  EXPECT_FALSE(figures.bytesPerSecond);
}

TEST(TransferFiguresTest, FormatsRatesTimesAndTheWholeLine) {
  // The unit is picked after rounding: 999.4 stays 999 B/s, while 999.6 would round to 1000 and so
  // reads 1.0 KB/s. Units step by 1000, and GB/s is the last, so 4.2e12 reads 4200.0 GB/s.
  const std::pair<double, const char*> rates[] = {
      {0, "0 B/s"},         {-5, "0 B/s"},        {512, "512 B/s"},         {999.4, "999 B/s"},
      {999.6, "1.0 KB/s"},  {8300, "8.3 KB/s"},   {999.94e3, "999.9 KB/s"}, {999.96e3, "1.0 MB/s"},
      {8.36e6, "8.4 MB/s"}, {1.26e9, "1.3 GB/s"}, {4.2e12, "4200.0 GB/s"},
  };
  for (const auto& [rate, text] : rates) EXPECT_EQ(FormatRate(rate), text) << rate;

  // Hours appear from 3600 s on. 359999 s is the last value with two hour digits; 100 hours, a
  // negative value and no value all give dashes.
  const std::pair<std::optional<std::int64_t>, const char*> times[] = {
      {0, "00:00"},      {12, "00:12"},     {3599, "59:59"},
      {3600, "1:00:00"}, {3723, "1:02:03"}, {359999, "99:59:59"},
      {360000, "--:--"}, {-1, "--:--"},     {std::nullopt, "--:--"},
  };
  for (const auto& [seconds, text] : times) EXPECT_EQ(FormatTimeLeft(seconds), text);

  // With a total of 0 the percent means nothing, so the line starts at the rate.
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
