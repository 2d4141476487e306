#pragma once
// How a stream of known size is cut into ranged requests.
//
// The first range is one byte longer than kRangeSize ("0-1048576"), every further
// one kRangeSize long, and the last one ends at the total, one past the last byte, which
// the server serves up to the last byte.

#include <cstdint>

#include "net/text.h"

namespace bv {

inline constexpr std::int64_t kRangeSize = 1048576;

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t end = 0;  // as written in the request; the last one equals the total
};

struct RangePlan {
  std::int64_t total = 0;
  std::int64_t rangeCount = 0;
  // The progress bar's maximum: the whole MiBs, not the range count, so the bar is
  // full when the last range of a stream with a remainder starts.
  int barMaximum = 0;
};

RangePlan PlanRanges(std::int64_t total);

// The range at `index` (1 .. rangeCount). Computed per range, so a size
// answer of any magnitude costs no memory up front.
ByteRange RangeAt(const RangePlan& plan, std::int64_t index);

// The bytes a server holds for the range: from start up to end or the last byte,
// whichever comes first; 0 when start lies at or past the total.
std::int64_t ExpectedLength(const ByteRange& range, std::int64_t total);

// "start-end" as it goes after "Range: bytes=".
Text RangeText(const ByteRange& range);

// The size from the text after "Content-Range: bytes a-b/": its leading digits; 0
// when there are none ("*", empty).
std::int64_t ParseTotalSize(std::string_view text);

}  // namespace bv
