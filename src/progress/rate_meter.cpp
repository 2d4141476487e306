/*
 * Measures a transfer's speed from a short history of samples (time and byte count) and formats
 * the result. Start puts in a zero sample, Update appends counts and drops those too old to
 * matter, and Figures derives percent, rate and time left from the history and the current clock.
 * The history always holds at least one sample, which Update and Figures rely on.
 */
#include "progress/rate_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace bv {

RateMeter::RateMeter(Clock clock, std::chrono::milliseconds window)
    : clock_(std::move(clock)), window_(window) {
  Start(0);
}

void RateMeter::Start(std::int64_t total) {
  total_ = total > 0 ? total : 0;
  samples_.clear();
  samples_.push_back({clock_(), 0});
}

void RateMeter::Update(std::int64_t done) {
  const auto now = clock_();
  // The count went back, so the old samples would give a negative rate. The new sample becomes the
  // only one, and the rate is unknown until the next.
  if (done < samples_.back().done) samples_.clear();
  samples_.push_back({now, done});
  DropOldSamples(now);
}

void RateMeter::DropOldSamples(std::chrono::steady_clock::time_point now) {
  // Keep one sample at or before the window's start as the base of the rate.
  const auto windowStart = now - window_;
  while (samples_.size() > 1 && samples_[1].at <= windowStart) samples_.pop_front();
}

TransferFigures RateMeter::Figures() const {
  TransferFigures figures;
  const Sample& latest = samples_.back();
  figures.done = latest.done;
  figures.total = total_;
  if (total_ > 0) {
    // Clamped so that more bytes than announced still read 100. The division rounds down: 999 of
    // 1000 gives 99.
    const std::int64_t done = std::min(latest.done, total_);
    figures.percent = static_cast<int>(done * 100 / total_);
  }

  // Before the first count there is nothing to measure: "0 B/s" would be a guess.
  if (samples_.size() < 2) return figures;

  // Measured up to now rather than to the last sample: while nothing arrives the
  // rate falls, as it really does.
  const auto now = clock_();
  const auto windowStart = now - window_;
  // Time has passed since the last Update, so the base is looked up again. With a 5 s window,
  // samples at 0, 4 and 8 s and a clock at 10 s, the window starts at 5 s and the rate spans the 6
  // s since the second sample.
  std::size_t base = 0;
  while (base + 1 < samples_.size() && samples_[base + 1].at <= windowStart) ++base;
  const double seconds = std::chrono::duration<double>(now - samples_[base].at).count();
  if (seconds <= 0) return figures;
  const double rate = static_cast<double>(latest.done - samples_[base].done) / seconds;
  figures.bytesPerSecond = rate;

  if (total_ > 0) {
    // The time is rounded up: 1000 bytes left at 300 B/s give 4 seconds. At a rate of 0 it stays
    // unknown.
    const std::int64_t left = total_ - std::min(latest.done, total_);
    if (left == 0)
      figures.secondsLeft = 0;
    else if (rate > 0)
      figures.secondsLeft = static_cast<std::int64_t>(std::ceil(static_cast<double>(left) / rate));
  }
  return figures;
}

std::string FormatRate(double bytesPerSecond) {
  struct Unit {
    double size;
    const char* format;
  };
  static constexpr Unit kUnits[] = {
      {1, "%.0f B/s"}, {1e3, "%.1f KB/s"}, {1e6, "%.1f MB/s"}, {1e9, "%.1f GB/s"}};
  constexpr std::size_t kLast = std::size(kUnits) - 1;
  const double rate = std::max(bytesPerSecond, 0.0);
  std::size_t unit = 0;
  while (unit < kLast && rate >= kUnits[unit + 1].size) ++unit;
  // A figure that would print as 1000 reads better in the next unit: 1.0 MB/s.
  const double decimals = unit == 0 ? 1 : 10;
  // 999960 B/s would print as 1000.0 KB/s, so it moves up and prints as 1.0 MB/s.
  if (unit < kLast && std::round(rate / kUnits[unit].size * decimals) / decimals >= 1000) ++unit;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, kUnits[unit].format, rate / kUnits[unit].size);
  return buffer;
}

std::string FormatTimeLeft(std::optional<std::int64_t> seconds) {
  constexpr std::int64_t kHour = 3600;
  // The upper limit keeps the hours to two digits.
  if (!seconds || *seconds < 0 || *seconds >= 100 * kHour) return "--:--";
  const std::int64_t s = *seconds;
  char buffer[32];
  if (s < kHour)
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", static_cast<int>(s / 60),
                  static_cast<int>(s % 60));
  else
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", static_cast<int>(s / kHour),
                  static_cast<int>(s % kHour / 60), static_cast<int>(s % 60));
  return buffer;
}

std::string FormatTransferFigures(const TransferFigures& figures) {
  static constexpr char kSeparator[] = " · ";
  std::string text;
  if (figures.total > 0) text = std::to_string(figures.percent) + "%" + kSeparator;
  text += figures.bytesPerSecond ? FormatRate(*figures.bytesPerSecond) : "-- B/s";
  text += kSeparator;
  text += "剩余 " + FormatTimeLeft(figures.secondsLeft);
  return text;
}

}  // namespace bv
