#include "transfer/chunk_plan.h"

#include <algorithm>
#include <climits>
#include <string>

namespace bv {

ChunkPlan PlanChunks(std::int64_t total) {
  ChunkPlan plan;
  plan.total = std::max<std::int64_t>(total, 0);
  const std::int64_t wholeChunks = plan.total / kChunkSize;
  const std::int64_t remainder = plan.total - wholeChunks * kChunkSize;
  plan.partCount = remainder == 0 ? wholeChunks : wholeChunks + 1;
  plan.barMaximum = static_cast<int>(std::min<std::int64_t>(wholeChunks, INT_MAX));
  return plan;
}

ByteRange RangeOfPart(const ChunkPlan& plan, std::int64_t part) {
  // end(k) = k * chunk for every part but the last, which ends at the total;
  // start(1) = 0, start(k) = end(k-1) + 1.
  ByteRange range;
  range.start = part == 1 ? 0 : (part - 1) * kChunkSize + 1;
  range.end = part == plan.partCount ? plan.total : part * kChunkSize;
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
    // Sizes beyond any real stream are not worth a part plan; stop before overflow.
    if (total > (INT64_MAX - 9) / 10) return 0;
    total = total * 10 + (c - '0');
  }
  return total;
}

}  // namespace bv
