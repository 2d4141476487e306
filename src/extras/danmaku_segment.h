#pragma once
// The danmaku protobuf answers: one six-minute segment of comments (seg.so) and the
// view answer that says how many segments a part has.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "extras/danmaku_comment.h"

namespace bv {

// The comments of one segment body. An empty body is an empty segment. A body that
// starts with '{' is the site's JSON error answer and fails with its code and
// message (a login, risk control …); a body the messages cannot describe fails as
// damaged. Missing fields take the protocol's zero values; mode 0 reads as 1 and a
// font size of 0 as 25; a negative progress as 0.
Result<std::vector<DanmakuComment>> DecodeDanmakuSegment(std::string_view body);

struct DanmakuView {
  std::int64_t segmentMs = 0;     // length of one segment; 0 when not given
  std::int64_t segmentCount = 0;  // 0 when not given
  std::int64_t total = 0;         // the site's count of comments; 0 when not given
};

// The segment layout of a view answer, with the same error handling.
Result<DanmakuView> ReadDanmakuView(std::string_view body);

// The number of segments to fetch: the view's count when it gives one, else one
// per six minutes of the part (at least one), capped so a wrong answer cannot send
// the job into thousands of requests.
std::int64_t DanmakuSegmentCount(const DanmakuView* view, std::int64_t durationMs);

}  // namespace bv
