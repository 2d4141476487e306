#pragma once
// Where on the screen each danmaku goes: rows for scrolling comments (both
// directions) and for comments pinned at the top or the bottom. Pure integer
// arithmetic on milliseconds and pixels, so the same input always gives the same
// layout.

#include <cstdint>
#include <optional>
#include <vector>

namespace bv {

// A comment crossing the screen: it enters at one side at `startMs`, its head
// reaches the other side after width × duration / (width + itemWidth), and its
// tail leaves at startMs + durationMs.
struct ScrollingItem {
  std::int64_t startMs = 0;
  std::int64_t durationMs = 0;
  std::int64_t width = 0;  // pixels
  bool reverse = false;    // moves left to right
};

class ScrollingRows {
 public:
  // `screenWidth` in pixels; `gap` the room kept after an item's tail before the
  // next one enters behind it.
  ScrollingRows(int rows, std::int64_t screenWidth, std::int64_t gap);

  // The first row from the top where `item` fits across `span` rows, taken; nothing
  // when no such rows are free now.
  std::optional<int> Place(const ScrollingItem& item, int span);

 private:
  bool Free(int row, const ScrollingItem& item) const;

  std::int64_t screenWidth_;
  std::int64_t gap_;
  std::vector<std::optional<ScrollingItem>> last_;  // the last item of each row
};

// Rows of comments that stay in place; a row is free again once its item is gone.
class FixedRows {
 public:
  explicit FixedRows(int rows);

  // The first free row (counted from the edge the rows fill from) for `span` rows
  // from `startMs` until `endMs`, taken; nothing when none is free.
  std::optional<int> Place(std::int64_t startMs, std::int64_t endMs, int span);

 private:
  std::vector<std::int64_t> busyUntil_;
};

}  // namespace bv
