#pragma once
// The figures of a stream's transfer as a line of text for a face to show, from
// the byte counts the job reports: measured by a RateMeter, and no more lines than
// a face wants to draw.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "progress/rate_meter.h"

namespace bv {

class TransferProgress {
 public:
  static constexpr std::chrono::milliseconds kDefaultInterval{250};

  // A line is due at most once per `interval` (each costs the face a redraw, or a
  // round trip to the window's thread), except a stream's first line and the one of
  // its last byte.
  explicit TransferProgress(RateMeter::Clock clock = std::chrono::steady_clock::now,
                            std::chrono::milliseconds interval = kDefaultInterval);

  // `done` of `total` bytes are in. Returns the line to show (UTF-8, see
  // FormatTransferFigures), or none while the last one is recent. Another total or
  // fewer bytes than before start a new stream.
  std::optional<std::string> Update(std::int64_t done, std::int64_t total);
  // The stream is over; the next Update starts a new one.
  void Reset();

 private:
  RateMeter::Clock clock_;
  std::chrono::milliseconds interval_;
  RateMeter meter_;
  bool running_ = false;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::chrono::steady_clock::time_point shownAt_;
};

}  // namespace bv
