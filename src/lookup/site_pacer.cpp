/*
 * Spaces out requests and waits in growing steps after risk control refuses one. BeforeRequest
 * hands out time slots from nextSlot_, AfterRefusal pushes that same slot back and moves along the
 * back-off list, and AfterSuccess returns to the list's start; callers place them around each
 * request in that way. The shared state is guarded by one mutex, which is released before any
 * sleep and before the listener is called. Time comes from a PacerClock, whose real form can be
 * woken by a stop token.
 */
#include "lookup/site_pacer.h"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>

namespace bv {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

class RealClock final : public PacerClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  bool SleepUntil(TimePoint until, const std::stop_token& stop) override {
    // Local to the call because nobody notifies them: the wait ends by timeout or by the stop
    // token, and each sleeper has its own pair.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Wakes early only for a stop; the predicate holds the rest of the time.
    return !woken.wait_until(lock, stop, until, [] { return false; }) && !stop.stop_requested();
  }

  std::chrono::system_clock::time_point WallTime(TimePoint moment) override {
    // Carries the distance from the steady clock over to the system clock: a moment 30 s after
    // Now() becomes the present wall time plus 30 s.
    return std::chrono::system_clock::now() +
           duration_cast<std::chrono::system_clock::duration>(moment - Now());
  }
};

// "0.2 s", "30 s", "2 min", "1 min 30 s".
std::string DurationText(milliseconds wait) {
  const long long ms = wait.count();
  char text[48];
  // A wait of 200 ms gives "0.2 s", while 0 falls through to "0 s". From one second on, fractions
  // are dropped: 1500 gives "1 s". 90000 is 1 minute with 30000 left over, so "1 min 30 s".
  if (ms < 1000 && ms % 1000 != 0) {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  } else if (ms < 60000) {
    std::snprintf(text, sizeof text, "%lld s", ms / 1000);
  } else if (ms % 60000 < 1000) {
    std::snprintf(text, sizeof text, "%lld min", ms / 60000);
  } else {
    std::snprintf(text, sizeof text, "%lld min %lld s", ms / 60000, ms % 60000 / 1000);
  }
  return text;
}

std::string ClockText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // The reentrant form is used since several workers may format a time at once, and localtime
  // shares one buffer.
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

PacerClock& RealPacerClock() {
  static RealClock clock;
  return clock;
}

PacingPolicy PacingFromSettings(const Settings& settings) {
  PacingPolicy policy;
  policy.interval = milliseconds(std::max(0, settings.requestIntervalMs));
  // A new policy already holds the default steps, which would otherwise stay in front of the
  // configured ones. An empty setting leaves no steps, so the first refusal ends the batch.
  policy.backoff.clear();
  for (const int step : settings.riskBackoffMs) policy.backoff.emplace_back(std::max(0, step));
  return policy;
}

std::string DescribePause(const RiskPause& pause) {
  std::string why = pause.refusal.message.empty() ? std::string(FailureKindName(pause.refusal.kind))
                                                  : pause.refusal.message;
  return "the site's risk control refused (" + why + "); waiting " + DurationText(pause.wait) +
         ", until " + ClockText(pause.until) + ", then going on (wait " +
         std::to_string(pause.step) + " of " + std::to_string(pause.steps) + ")";
}

SitePacer::SitePacer(PacingPolicy policy, PacerClock& clock)
    : policy_(std::move(policy)), clock_(clock) {}

void SitePacer::OnPause(PauseListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

bool SitePacer::BeforeRequest(const std::stop_token& stop) {
  PacerClock::TimePoint slot;
  {
    // Each caller takes the next free slot, so concurrent callers queue up
    // rather than all going at the end of the same interval.
    std::lock_guard lock(mutex_);
    const PacerClock::TimePoint now = clock_.Now();
    // With an interval of 1000 ms, three callers arriving together get slots at 0, 1000 and 2000
    // ms. The very first request goes at once, as nextSlot_ means nothing yet.
    slot = anyRequest_ ? std::max(now, nextSlot_) : now;
    anyRequest_ = true;
    nextSlot_ = slot + policy_.interval;
    intervalWaited_ += duration_cast<milliseconds>(slot - now);
    ++requests_;
  }
  if (stop.stop_requested()) return false;
  if (slot > clock_.Now() && !clock_.SleepUntil(slot, stop)) return false;
  // Catches a stop that came when the slot was already due and no sleep took place.
  return !stop.stop_requested();
}

Result<void> SitePacer::AfterRefusal(const Failure& refusal, const std::stop_token& stop) {
  if (refusal.kind != FailureKind::RiskControl) return Fail(refusal);
  RiskPause pause;
  PauseListener listener;
  PacerClock::TimePoint resumeAt;
  {
    std::lock_guard lock(mutex_);
    // With three steps, the first three refusals in a row wait and the fourth ends here.
    if (!policy_.waitOnRefusal || step_ >= policy_.backoff.size()) {
      Failure ended = refusal;
      ended.message = "the site's risk control refused (" + refusal.message + ")" +
                      (policy_.waitOnRefusal && !policy_.backoff.empty()
                           ? " again after " + std::to_string(policy_.backoff.size()) +
                                 " waits; try again later, or log in"
                           : "");
      // Starts the back-off over, so a pacer that is used again begins with the first wait.
      step_ = 0;
      return Fail(std::move(ended));
    }
    pause.refusal = refusal;
    pause.wait = policy_.backoff[step_];
    pause.step = static_cast<int>(step_) + 1;
    pause.steps = static_cast<int>(policy_.backoff.size());
    ++step_;
    resumeAt = clock_.Now() + pause.wait;
    pause.until = clock_.WallTime(resumeAt);
    // Nothing else goes to the site before the wait is over.
    nextSlot_ = std::max(nextSlot_, resumeAt);
    // Makes BeforeRequest respect nextSlot_ even if no request has passed through it yet.
    anyRequest_ = true;
    refusalWaited_ += pause.wait;
    listener = listener_;
  }
  // Called on a copy and without the lock, so a listener may call the pacer's own methods without
  // deadlocking.
  if (listener) listener(pause);
  // The end was fixed before the listener ran, so time spent there counts towards the wait.
  if (!clock_.SleepUntil(resumeAt, stop) || stop.stop_requested())
    return Fail(FailureKind::Stopped, "stopped while waiting out the site's risk control");
  return {};
}

void SitePacer::AfterSuccess() {
  std::lock_guard lock(mutex_);
  // Only the step goes back; nextSlot_ stays, so the interval still applies to the next request.
  step_ = 0;
}

std::int64_t SitePacer::Requests() const {
  // Reading needs the lock too, as workers may be updating the counters meanwhile.
  std::lock_guard lock(mutex_);
  return requests_;
}

milliseconds SitePacer::IntervalWaited() const {
  std::lock_guard lock(mutex_);
  return intervalWaited_;
}

milliseconds SitePacer::RefusalWaited() const {
  std::lock_guard lock(mutex_);
  return refusalWaited_;
}

}  // namespace bv
