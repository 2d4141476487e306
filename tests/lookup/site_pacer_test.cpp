// Pacing and the back-off after refusals, on a clock of the test's own: the waits
// of minutes pass at once, and every sleep is recorded.
#include "lookup/site_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace bv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A clock that moves only when told to. Now and SleepUntil share one mutex because pacers on
// several threads use the clock at once; SleepUntil reads now_ directly, since calling Now would
// lock the same non-recursive mutex twice.
class ManualClock final : public PacerClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // Returns false for a requested stop, without recording a sleep. Otherwise it records the
  // distance from the current time and reports a full sleep.
  bool SleepUntil(TimePoint until, const std::stop_token& stop) override {
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) return false;
    sleeps.push_back(std::chrono::duration_cast<milliseconds>(until - now_));
    // The max keeps the clock from running backwards when the moment asked for has already passed.
    if (advanceOnSleep) now_ = std::max(now_, until);
    return true;
  }
  std::chrono::system_clock::time_point WallTime(TimePoint moment) override {
    return std::chrono::system_clock::time_point() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(moment - TimePoint());
  }
  void Advance(milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }

  // Read by the tests without the lock, so any threads using the clock must be joined first.
  std::vector<milliseconds> sleeps;
  bool advanceOnSleep = true;

 private:
  std::mutex mutex_;
  // Starts an hour in, so the clock's current time differs from a default-constructed TimePoint.
  TimePoint now_ = TimePoint() + std::chrono::hours(1);
};

const Failure kRefused{FailureKind::RiskControl, "风控校验失败", {}, 0};

TEST(SitePacerTest, RequestsKeepTheIntervalFromTheOneBefore) {
  ManualClock clock;
  SitePacer pacer(PacingPolicy{1000ms, {}, true}, clock);
  EXPECT_TRUE(pacer.BeforeRequest({}));  // the first goes at once
  clock.Advance(300ms);                  // the answer took a while
  EXPECT_TRUE(pacer.BeforeRequest({}));
  clock.Advance(2500ms);  // a long download between two lookups
  EXPECT_TRUE(pacer.BeforeRequest({}));
  EXPECT_TRUE(pacer.BeforeRequest({}));
  // Requests leave at 0, 1000, 3500 and 4500 ms. The second waits the 700 ms left after the
  // answer's 300, the third is already late and does not sleep, and the fourth waits the full
  // interval.
  EXPECT_EQ(clock.sleeps, (std::vector<milliseconds>{700ms, 1000ms}));
  EXPECT_EQ(pacer.Requests(), 4);
  EXPECT_EQ(pacer.IntervalWaited(), 1700ms);
}

TEST(SitePacerTest, RefusalsBackOffStepByStepThenGiveUp) {
  ManualClock clock;
  SitePacer pacer(PacingPolicy{1000ms, {30s, 120s, 600s}, true}, clock);
  std::vector<RiskPause> pauses;
  pacer.OnPause([&](const RiskPause& pause) { pauses.push_back(pause); });

  ASSERT_TRUE(pacer.BeforeRequest({}));
  ASSERT_TRUE(pacer.AfterRefusal(kRefused, {}));
  ASSERT_TRUE(pacer.BeforeRequest({}));  // right after the wait: no interval on top
  ASSERT_TRUE(pacer.AfterRefusal(kRefused, {}));
  ASSERT_TRUE(pacer.BeforeRequest({}));
  pacer.AfterSuccess();  // the site answered: the next refusal starts over
  ASSERT_TRUE(pacer.BeforeRequest({}));
  ASSERT_TRUE(pacer.AfterRefusal(kRefused, {}));
  ASSERT_TRUE(pacer.AfterRefusal(kRefused, {}));
  ASSERT_TRUE(pacer.AfterRefusal(kRefused, {}));
  // The fourth refusal in a row finds no step left in a list of three, so it returns the failure
  // instead of sleeping.
  const Result<void> gaveUp = pacer.AfterRefusal(kRefused, {});
  ASSERT_FALSE(gaveUp);
  EXPECT_EQ(gaveUp.error().kind, FailureKind::RiskControl);
  EXPECT_NE(gaveUp.error().message.find("风控校验失败"), std::string::npos);
  EXPECT_NE(gaveUp.error().message.find("3 waits"), std::string::npos);

  // The lone 1000 ms is the ordinary interval after the success. The requests that followed a
  // back-off added nothing, and the steps start again at 30 s after it.
  EXPECT_EQ(clock.sleeps, (std::vector<milliseconds>{30s, 120s, 1000ms, 30s, 120s, 600s}));
  ASSERT_EQ(pauses.size(), 5u);
  EXPECT_EQ(pauses[0].step, 1);
  EXPECT_EQ(pauses[1].step, 2);
  EXPECT_EQ(pauses[2].step, 1);
  EXPECT_EQ(pauses[4].steps, 3);
  EXPECT_EQ(pauses[4].wait, 600s);
  // Back-off time is summed apart from the interval waits, so the 1000 ms is not in these 900 s.
  EXPECT_EQ(pacer.RefusalWaited(), 30s + 120s + 30s + 120s + 600s);
  const std::string told = DescribePause(pauses[1]);
  EXPECT_NE(told.find("风控校验失败"), std::string::npos) << told;
  EXPECT_NE(told.find("waiting 2 min"), std::string::npos) << told;
  EXPECT_NE(told.find("wait 2 of 3"), std::string::npos) << told;
}

// With the policy's last field false the listed 30 s step is ignored, and the refusal comes back
// at once with its kind intact.
TEST(SitePacerTest, WithoutWaitingTheFirstRefusalEndsIt) {
  ManualClock clock;
  SitePacer pacer(PacingPolicy{1000ms, {30s}, false}, clock);
  const Result<void> ended = pacer.AfterRefusal(kRefused, {});
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, FailureKind::RiskControl);
  EXPECT_TRUE(clock.sleeps.empty());
  // Other failures are no business of the pacer.
  const Result<void> other =
      SitePacer(PacingPolicy{}, clock)
          .AfterRefusal(Failure{FailureKind::NotFound, "啥都木有", {}, 0}, {});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, FailureKind::NotFound);
}

TEST(SitePacerTest, AStopEndsTheWaits) {
  ManualClock clock;
  SitePacer pacer(PacingPolicy{1000ms, {30s}, true}, clock);
  std::stop_source stop;
  ASSERT_TRUE(pacer.BeforeRequest(stop.get_token()));
  stop.request_stop();
  EXPECT_FALSE(pacer.BeforeRequest(stop.get_token()));
  // The stop takes precedence over the refusal: the kind is Stopped, so a caller can tell a
  // cancelled wait from a site that kept refusing.
  const Result<void> stopped = pacer.AfterRefusal(kRefused, stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, FailureKind::Stopped);
}

TEST(SitePacerTest, TheRealClockSleepsAndWakesForAStop) {
  SitePacer pacer(PacingPolicy{60ms, {10min}, true});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(pacer.BeforeRequest({}));
  ASSERT_TRUE(pacer.BeforeRequest({}));
  ASSERT_TRUE(pacer.BeforeRequest({}));
  // Three requests have two gaps of 60 ms. Only a lower bound is checked, because a busy machine
  // may sleep longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  const auto before = std::chrono::steady_clock::now();
  const Result<void> waited = pacer.AfterRefusal(kRefused, stop.get_token());
  // Joined before the assertion: a failing ASSERT returns from the test, and destroying a joinable
  // thread would terminate the whole program.
  stopper.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind, FailureKind::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(SitePacerTest, SharedByThreadsEachRequestGetsItsOwnSlot) {
  ManualClock clock;
  // With time standing still, a pacer that did not reserve a slot before sleeping would hand
  // several threads the same moment. The first thread does not sleep, so three sleeps are recorded
  // and they add up to 6000 ms.
  clock.advanceOnSleep = false;  // all four ask at the same moment
  SitePacer pacer(PacingPolicy{1000ms, {}, true}, clock);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pacer.BeforeRequest({}); });
  for (std::thread& thread : threads) thread.join();
  // They go at 0, 1, 2 and 3 seconds, in whatever order they came.
  std::vector<milliseconds> sleeps = clock.sleeps;
  // Which thread gets which slot depends on scheduling, so the recorded sleeps are sorted before
  // comparing.
  std::sort(sleeps.begin(), sleeps.end());
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{1000ms, 2000ms, 3000ms}));
  EXPECT_EQ(pacer.IntervalWaited(), 6000ms);
}

TEST(SitePacerTest, SettingsGiveThePolicy) {
  Settings settings;
  EXPECT_EQ(PacingFromSettings(settings).interval, 1000ms);
  EXPECT_EQ(PacingFromSettings(settings).backoff, (std::vector<milliseconds>{30s, 120s, 600s}));
  settings.requestIntervalMs = 50;
  settings.riskBackoffMs = {100, 200};
  EXPECT_EQ(PacingFromSettings(settings).interval, 50ms);
  EXPECT_EQ(PacingFromSettings(settings).backoff, (std::vector<milliseconds>{100ms, 200ms}));
}

}  // namespace
}  // namespace bv
