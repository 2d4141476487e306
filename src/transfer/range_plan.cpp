#include "transfer/range_plan.h"

#include <algorithm>
#include <climits>
#include <string>

namespace bv {

RangePlan PlanRanges(std::int64_t total) {
  RangePlan plan;
  plan.total = std::max<std::int64_t>(total, 0);
  const std::int64_t wholeRanges = plan.total / kRangeSize;
  const std::int64_t remainder = plan.total - wholeRanges * kRangeSize;
  plan.rangeCount = remainder == 0 ? wholeRanges : wholeRanges + 1;
  plan.barMaximum = static_cast<int>(std::min<std::int64_t>(wholeRanges, INT_MAX));
  return plan;
}

ByteRange RangeAt(const RangePlan& plan, std::int64_t index) {
  // end(k) = k * kRangeSize for every range but the last, which ends at the total;
  // start(1) = 0, start(k) = end(k-1) + 1.
  ByteRange range;
  range.start = index == 1 ? 0 : (index - 1) * kRangeSize + 1;
  range.end = index == plan.rangeCount ? plan.total : index * kRangeSize;
  return range;
}
std::int64_t ExpectedLength(const ByteRange& range, std::int64_t total) {
  if (range.start >= total) return 0;
  return std::min(range.end, total - 1) - range.start + 1;
}

Text RangeText(const ByteRange& range) {
  return std::to_string(range.start) + "-" + std::to_string(range.end);
}

std::int64_t ParseTotalSize(std::string_view text) {
  std::int64_t total = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Sizes beyond any real stream are not worth a range plan; stop before overflow.
    if (total > (INT64_MAX - 9) / 10) return 0;
    total = total * 10 + (c - '0');
  }
  return total;
}

}  // namespace bv
