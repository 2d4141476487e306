#include "extras/danmaku_lanes.h"

namespace bv {
namespace {

// Products of times (up to 10^12 ms) and widths can pass 2^63; 128 bits hold them.
using Wide = __int128;

}  // namespace

ScrollingRows::ScrollingRows(int rows, std::int64_t screenWidth, std::int64_t gap)
    : screenWidth_(screenWidth), gap_(gap), last_(static_cast<std::size_t>(rows > 0 ? rows : 0)) {}

bool ScrollingRows::Free(int row, const ScrollingItem& b) const {
  const std::optional<ScrollingItem>& a = last_[static_cast<std::size_t>(row)];
  if (!a || b.startMs >= a->startMs + a->durationMs) return true;
  // Items moving against each other would meet head on while both are on screen.
  if (a->reverse != b.reverse) return false;
  const Wide elapsed = Wide{b.startMs} - a->startMs;
  // A's tail (and the gap behind it) is on screen: elapsed ≥ (wA + gap) × DA / (W + wA).
  if (elapsed * (screenWidth_ + a->width) < Wide{a->width + gap_} * a->durationMs) return false;
  // B's head reaches the far side no sooner than A's tail leaves it:
  // tB + W × DB / (W + wB) ≥ tA + DA.
  const Wide lead = Wide{b.startMs} - a->startMs - a->durationMs;
  return lead * (screenWidth_ + b.width) + Wide{screenWidth_} * b.durationMs >= 0;
}

std::optional<int> ScrollingRows::Place(const ScrollingItem& item, int span) {
  const int rows = static_cast<int>(last_.size());
  for (int top = 0; span > 0 && top + span <= rows; ++top) {
    bool fits = true;
    for (int row = top; row < top + span && fits; ++row) fits = Free(row, item);
    if (!fits) continue;
    for (int row = top; row < top + span; ++row) last_[static_cast<std::size_t>(row)] = item;
    return top;
  }
  return std::nullopt;
}

FixedRows::FixedRows(int rows) : busyUntil_(static_cast<std::size_t>(rows > 0 ? rows : 0), 0) {}

std::optional<int> FixedRows::Place(std::int64_t startMs, std::int64_t endMs, int span) {
  const int rows = static_cast<int>(busyUntil_.size());
  for (int first = 0; span > 0 && first + span <= rows; ++first) {
    bool fits = true;
    for (int row = first; row < first + span && fits; ++row)
      fits = busyUntil_[static_cast<std::size_t>(row)] <= startMs;
    if (!fits) continue;
    for (int row = first; row < first + span; ++row)
      busyUntil_[static_cast<std::size_t>(row)] = endMs;
    return first;
  }
  return std::nullopt;
}

}  // namespace bv
