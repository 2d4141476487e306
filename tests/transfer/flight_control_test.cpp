// The number of ranges in flight against links of known behaviour, on a clock the
// test moves: it grows while the rate grows, stops at a plateau, goes below the
// start where fewer is faster, steps back on a refusal, and stays where the user
// put it.
#include "transfer/flight_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace bv {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kRange = 1 << 20;

class SimulatedLink {
 public:
  // `rate(level)`: bytes per second the link gives with `level` ranges in flight.
  explicit SimulatedLink(std::function<double(int)> rate) : rate_(std::move(rate)) {}

  FlightControl::Clock Clock() {
    return [this] { return now_; };
  }

  // Runs `ranges` ranges through `control`; the levels it chose, one per range.
  std::vector<int> Run(FlightControl& control, int ranges) {
    std::vector<int> levels;
    for (int i = 0; i < ranges; ++i) {
      const int level = control.Target();
      levels.push_back(level);
      now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(kRange) / rate_(level)));
      control.RangeDone(kRange);
    }
    return levels;
  }

 private:
  std::function<double(int)> rate_;
  std::chrono::steady_clock::time_point now_{};
};

FlightControl::Options Adaptive(int start = 4, int cap = 8) {
  FlightControl::Options options;
  options.start = start;
  options.cap = cap;
  return options;
}

TEST(FlightControlTest, SettlesWhereMoreBringsNothing) {
  struct Case {
    const char* link;
    std::function<double(int)> rate;
    int start;
    int settled;
  };
  const Case cases[] = {
      {.link = "long link: each range adds a share up to the cap",
       .rate = [](int n) { return 11e6 * n; },
       .start = 4,
       .settled = 8},
      {.link = "plateau at 6",
       .rate = [](int n) { return 11e6 * std::min(n, 6); },
       .start = 4,
       .settled = 6},
      {.link = "already at the plateau",
       .rate = [](int n) { return 40e6 + 0 * n; },
       .start = 4,
       .settled = 4},
      {.link = "gains below the margin",
       .rate = [](int n) { return 40e6 * (1 + 0.02 * n); },
       .start = 4,
       .settled = 4},
      {.link = "both ends on one busy CPU: each range in flight costs more than it overlaps",
       .rate = [](int n) { return 400e6 / (1 + 0.25 * (n - 1)); },
       .start = 4,
       .settled = 1},
      {.link = "fewer is faster, down to 2",
       .rate = [](int n) { return n == 1 ? 300e6 : 400e6 / (1 + 0.25 * (n - 2)); },
       .start = 4,
       .settled = 2},
      {.link = "one fewer brings too little to count",
       .rate = [](int n) { return n >= 4 ? 40e6 : 42e6; },
       .start = 4,
       .settled = 4},
      {.link = "one at first, a long link",
       .rate = [](int n) { return 11e6 * n; },
       .start = 1,
       .settled = 8},
  };
  for (const Case& c : cases) {
    SimulatedLink link(c.rate);
    FlightControl control(Adaptive(c.start), link.Clock());
    const std::vector<int> levels = link.Run(control, 2000);
    EXPECT_EQ(levels.back(), c.settled) << c.link;
    EXPECT_FALSE(control.Searching()) << c.link;
    // One step at a time, never past the cap.
    for (std::size_t i = 1; i < levels.size(); ++i)
      EXPECT_LE(std::abs(levels[i] - levels[i - 1]), 1) << c.link;
    EXPECT_LE(control.Highest(), 8) << c.link;
  }
}

TEST(FlightControlTest, RefusalsStepBack) {
  SimulatedLink link([](int n) { return 11e6 * n; });
  FlightControl control(Adaptive(), link.Clock());
  link.Run(control, 40);
  const int before = control.Target();
  ASSERT_GT(before, 4);
  control.Refused();  // a 503
  EXPECT_EQ(control.Target(), before - 1);
  control.Refused();  // a 429
  EXPECT_EQ(control.Target(), before - 2);
  // It does not climb back into the refusals.
  link.Run(control, 500);
  EXPECT_EQ(control.Target(), before - 2);
  for (int i = 0; i < 20; ++i) control.Refused();
  EXPECT_EQ(control.Target(), 1);
}

TEST(FlightControlTest, AnExplicitNumberIsKept) {
  for (const int connections : {1, 3, 8}) {
    SimulatedLink link([](int n) { return 11e6 * n; });
    FlightControl::Options options = Adaptive(connections);
    options.adaptive = false;
    FlightControl control(options, link.Clock());
    const std::vector<int> levels = link.Run(control, 500);
    control.Refused();
    EXPECT_EQ(control.Target(), connections);
    for (const int level : levels) EXPECT_EQ(level, connections);
    EXPECT_EQ(control.Highest(), connections);
  }
}

TEST(FlightControlTest, ALevelIsJudgedOnlyAfterEnoughRanges) {
  // A slow period alone does not decide: with too few ranges the level holds.
  std::chrono::steady_clock::time_point now{};
  FlightControl control(Adaptive(), [&] { return now; });
  now += 10s;
  control.RangeDone(kRange);
  EXPECT_EQ(control.Target(), 4);
  for (int i = 0; i < 7; ++i) control.RangeDone(kRange);
  EXPECT_EQ(control.Target(), 5);
}

}  // namespace
}  // namespace bv
