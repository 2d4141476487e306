#pragma once
// How fast a transfer goes and how long it still takes, for the faces to show.
//
// The rate is taken over the last few seconds only, so a stall or a change of link
// shows within that time instead of being averaged away since the start. Toolkit-
// free; the clock is injected so that the figures can be checked without waiting.
// Not thread-safe: the owner serialises Update and Figures.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace bv {

struct TransferFigures {
  std::int64_t done = 0;
  std::int64_t total = 0;                // 0 when the size is not known
  int percent = 0;                       // of total, rounded down: 100 only once every byte is in
  std::optional<double> bytesPerSecond;  // none before the first count after the start
  std::optional<std::int64_t> secondsLeft;  // none while the rate is unknown or 0
};

class RateMeter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds kDefaultWindow{5000};

  explicit RateMeter(Clock clock = std::chrono::steady_clock::now,
                     std::chrono::milliseconds window = kDefaultWindow);

  // Starts over for a transfer of `total` bytes (0: unknown), nothing done yet.
  void Start(std::int64_t total);
  // `done` bytes of the transfer are in (a count, not an increase). A smaller count
  // than before means the transfer restarted: its history is dropped.
  void Update(std::int64_t done);
  // The figures as of now.
  TransferFigures Figures() const;

 private:
  struct Sample {
    std::chrono::steady_clock::time_point at;
    std::int64_t done;
  };
  void DropOldSamples(std::chrono::steady_clock::time_point now);

  Clock clock_;
  std::chrono::milliseconds window_;
  std::int64_t total_ = 0;
  // Oldest first; the first one is the newest at or before the window's start (or
  // the transfer's start), so the rate always spans at least the whole window.
  std::deque<Sample> samples_;
};

// "42% · 8.3 MB/s · 剩余 00:12" (UTF-8): MB = 10^6 bytes, one decimal; an unknown
// rate reads "-- B/s" and an unknown time "--:--"; an hour or more "1:02:03". With
// an unknown total the percent part is left out.
std::string FormatTransferFigures(const TransferFigures& figures);

// A rate alone: "512 B/s", "8.3 KB/s", "8.3 MB/s", "1.2 GB/s".
std::string FormatRate(double bytesPerSecond);
// Time left: "00:12", "59:59", "1:00:00"; from 100 hours on, and for negative
// values, "--:--" (nobody waits that long for a video).
std::string FormatTimeLeft(std::optional<std::int64_t> seconds);

}  // namespace bv
