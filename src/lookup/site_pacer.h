#pragma once
// Pacing of the requests a batch makes to the site, and the waits after its risk
// control refused one.
//
// The site blocks clients that ask quickly (about forty quick list pages brought a
// block of some twenty minutes), so every list page and every lookup of a batch
// first waits until the interval since the previous request has passed. A refusal
// of risk control (HTTP 412, -412, -352, -799, a captcha page) is answered with
// growing waits (30 s, 2 min, 10 min by default) before the request is tried again;
// when the last wait did not help, the batch gives up and says why.
//
// Thread-safe: several workers may share one pacer; each request still gets its own
// slot. The clock is injected so that tests never sleep for real minutes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/settings.h"

namespace bv {

class PacerClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PacerClock() = default;
  virtual TimePoint Now() = 0;
  // Returns at `until`, or false as soon as `stop` is requested.
  virtual bool SleepUntil(TimePoint until, const std::stop_token& stop) = 0;
  // The wall-clock time of a moment of Now(), for telling the user when.
  virtual std::chrono::system_clock::time_point WallTime(TimePoint moment) = 0;
};

// The steady clock and real sleeps.
PacerClock& RealPacerClock();

struct PacingPolicy {
  std::chrono::milliseconds interval{1000};
  std::vector<std::chrono::milliseconds> backoff{std::chrono::seconds(30), std::chrono::minutes(2),
                                                 std::chrono::minutes(10)};
  // False: the first refusal ends the batch at once instead of waiting.
  bool waitOnRefusal = true;
};

// The policy the settings ask for (RequestInterval, RiskBackoff).
PacingPolicy PacingFromSettings(const Settings& settings);

// A wait after a refusal, as the user is told of it.
struct RiskPause {
  Failure refusal;                              // what the site said
  std::chrono::milliseconds wait{0};            // how long
  std::chrono::system_clock::time_point until;  // when the batch goes on
  int step = 1;                                 // 1 for the first wait in a row
  int steps = 1;                                // waits there are before giving up
};

// "the site's risk control refused (-352 风控校验失败); waiting 30 s, until 12:03:05,
// then going on (wait 1 of 3)". UTF-8.
std::string DescribePause(const RiskPause& pause);

class SitePacer {
 public:
  using PauseListener = std::function<void(const RiskPause&)>;

  explicit SitePacer(PacingPolicy policy, PacerClock& clock = RealPacerClock());

  // Told of every wait after a refusal before it begins (on the waiting thread).
  void OnPause(PauseListener listener);

  // Before each request to the site: waits out the rest of the interval since the
  // previous one. False when stopped meanwhile.
  bool BeforeRequest(const std::stop_token& stop);

  // After an answer of risk control: waits the next step of the back-off and
  // returns nothing, so the caller tries again; or gives the failure the batch ends
  // with (the steps are used up, waiting is off, or a stop came). Any other kind of
  // failure is handed back as it is.
  Result<void> AfterRefusal(const Failure& refusal, const std::stop_token& stop);

  // A request was answered: the next refusal starts the back-off over.
  void AfterSuccess();

  const PacingPolicy& Policy() const { return policy_; }
  // Requests let through, and the time spent waiting for the interval and after
  // refusals, for the batch's report.
  std::int64_t Requests() const;
  std::chrono::milliseconds IntervalWaited() const;
  std::chrono::milliseconds RefusalWaited() const;

 private:
  const PacingPolicy policy_;
  PacerClock& clock_;
  mutable std::mutex mutex_;
  PauseListener listener_;
  bool anyRequest_ = false;
  PacerClock::TimePoint nextSlot_{};
  std::size_t step_ = 0;  // refusals in a row so far
  std::int64_t requests_ = 0;
  std::chrono::milliseconds intervalWaited_{0};
  std::chrono::milliseconds refusalWaited_{0};
};

}  // namespace bv
