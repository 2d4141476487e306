#include "net/network_defaults.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace bv {
namespace {

std::mutex& DefaultsMutex() {
  static std::mutex mutex;
  return mutex;
}

NetworkDefaults& Defaults() {
  static NetworkDefaults defaults;
  return defaults;
}

// Whether a rate is set at all, readable without the lock: every piece of every
// body asks, and without a limit that must cost no more than a load.
std::atomic<bool>& Paced() {
  static std::atomic<bool> paced{false};
  return paced;
}

using Clock = std::chrono::steady_clock;

// When the bytes received so far will have been due at the rate.
Clock::time_point& PacedUntil() {
  static Clock::time_point until;
  return until;
}

constexpr std::chrono::milliseconds kBurst{100};
// A waiting exchange looks at its abort check this often.
constexpr std::chrono::milliseconds kAbortCheck{50};

}  // namespace

void SetNetworkDefaults(NetworkDefaults defaults) {
  std::lock_guard lock(DefaultsMutex());
  Paced().store(defaults.maxReceiveRate > 0, std::memory_order_relaxed);
  Defaults() = std::move(defaults);
}

NetworkDefaults CurrentNetworkDefaults() {
  std::lock_guard lock(DefaultsMutex());
  return Defaults();
}

bool PaceReceivedBytes(std::size_t bytes, const std::function<bool()>* aborted) {
  if (!Paced().load(std::memory_order_relaxed)) return true;
  Clock::time_point wake;
  {
    std::lock_guard lock(DefaultsMutex());
    const std::int64_t rate = Defaults().maxReceiveRate;
    if (rate <= 0) return true;
    const Clock::time_point now = Clock::now();
    Clock::time_point& until = PacedUntil();
    // Time the line stood idle is not saved up beyond the burst.
    if (until < now) until = now;
    until += std::chrono::nanoseconds(static_cast<std::int64_t>(
        static_cast<double>(bytes) * 1e9 / static_cast<double>(rate)));
    wake = until - kBurst;
  }
  while (Clock::now() < wake) {
    if (aborted != nullptr && *aborted && (*aborted)()) return false;
    std::this_thread::sleep_until(std::min(wake, Clock::now() + kAbortCheck));
  }
  return true;
}

}  // namespace bv
