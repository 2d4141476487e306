#pragma once
// How many ranges of a stream are in flight at once.
//
// Every 1 MiB range waits a round trip before its bytes flow, so on a long link one
// connection idles for part of each range; more ranges in flight overlap those
// waits, up to what the link or the host gives. A number the user set is kept as
// it is. Otherwise the number starts where the settings put it and grows one at a
// time, up to a cap, while each step still raises the measured rate by a clear
// margin; it steps back when a step brings nothing, and whenever the host refuses
// (429, 503), which is how a host says it wants fewer. When the first step up
// already brings nothing, it tries fewer than the start the same way: where both
// ends of the link share a busy CPU, each range in flight costs more than it
// overlaps.
//
// Thread-safe: the transfer's thread asks for the target before it hands out a
// range, and the slots report what each range brought.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace bv {

class FlightControl {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Options {
    int start = 4;         // where the number starts (Connections)
    int cap = 8;           // the most ranges ever in flight
    bool adaptive = true;  // false: always `start`
    // A step up counts only when it raises the rate by more than this share.
    double margin = 0.10;
    // A number of ranges in flight is judged over at least this long, and over at
    // least `rangesPerSlot` ranges per range in flight, so one slow range does not
    // decide.
    std::chrono::milliseconds minPeriod{300};
    int rangesPerSlot = 2;
  };

  explicit FlightControl(Options options, Clock clock = std::chrono::steady_clock::now);

  // The number of ranges that may be in flight now.
  int Target();
  // The most ranges ever allowed in flight so far.
  int Highest() const;
  // The most it may ever allow: the slots a transfer needs.
  int Cap() const;
  // A range of `bytes` is in place.
  void RangeDone(std::int64_t bytes);
  // The host refused a range for being asked too much (429, 503).
  void Refused();
  // Whether the number still moves (false once it settled, or when it is fixed).
  bool Searching() const;

 private:
  enum class Direction { Up, Down };

  void StartPeriod();
  void Judge();
  void Step();

  const Options options_;
  const Clock clock_;
  mutable std::mutex mutex_;
  const int start_;
  int level_;
  Direction direction_ = Direction::Up;
  int highest_;
  bool searching_;
  double previousRate_ = 0;  // bytes per second at the level judged before this one
  std::chrono::steady_clock::time_point periodStart_;
  std::int64_t periodBytes_ = 0;
  int periodRanges_ = 0;
};

}  // namespace bv
