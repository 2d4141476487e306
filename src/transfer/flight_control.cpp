#include "transfer/flight_control.h"

#include <algorithm>

namespace bv {

FlightControl::FlightControl(Options options, Clock clock)
    : options_(options),
      clock_(std::move(clock)),
      start_(std::clamp(options.start, 1, std::max(1, options.cap))),
      level_(start_),
      highest_(level_),
      searching_(options.adaptive && level_ < options.cap) {
  StartPeriod();
}

int FlightControl::Cap() const {
  const int cap = std::max(1, options_.cap);
  return options_.adaptive ? cap : std::clamp(options_.start, 1, cap);
}

void FlightControl::StartPeriod() {
  periodStart_ = clock_();
  periodBytes_ = 0;
  periodRanges_ = 0;
}

int FlightControl::Target() {
  std::lock_guard lock(mutex_);
  if (searching_) Judge();
  return level_;
}

int FlightControl::Highest() const {
  std::lock_guard lock(mutex_);
  return highest_;
}

bool FlightControl::Searching() const {
  std::lock_guard lock(mutex_);
  return searching_;
}

void FlightControl::RangeDone(std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  periodBytes_ += bytes;
  ++periodRanges_;
}

void FlightControl::Refused() {
  std::lock_guard lock(mutex_);
  if (!options_.adaptive) return;
  level_ = std::max(1, level_ - 1);
  searching_ = false;
  StartPeriod();
}

// At the end of a period: one more in flight while the last step up paid, one back
// once it did not. When the very first step up brings nothing, fewer than the
// start may do better (a link whose two ends share a busy CPU, where every range
// in flight costs more than it overlaps): back at the start, which is measured
// afresh, the number goes down one at a time while each step down raises the rate
// by the same margin, and settles one above the first that does not.
void FlightControl::Judge() {
  const auto elapsed = clock_() - periodStart_;
  if (elapsed < options_.minPeriod || periodRanges_ < options_.rangesPerSlot * level_) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = static_cast<double>(periodBytes_) / seconds;
  const bool paid = previousRate_ == 0 || rate > previousRate_ * (1 + options_.margin);
  if (paid) {
    previousRate_ = rate;
    Step();
  } else if (direction_ == Direction::Up && level_ == start_ + 1 && start_ > 1) {
    direction_ = Direction::Down;
    level_ = start_;
    previousRate_ = 0;
  } else {
    level_ = direction_ == Direction::Up ? std::max(1, level_ - 1) : level_ + 1;
    searching_ = false;
  }
  StartPeriod();
}

// One more step in the direction of the search, or its end at either bound.
void FlightControl::Step() {
  if (direction_ == Direction::Up && level_ < options_.cap) {
    highest_ = std::max(highest_, ++level_);
  } else if (direction_ == Direction::Down && level_ > 1) {
    --level_;
  } else {
    searching_ = false;
  }
}

}  // namespace bv
