#pragma once
// The danmaku XML list (list.so, comment.*.xml): one deflate-compressed body with
// the part's live pool of comments.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "extras/danmaku_comment.h"

namespace bv {

// No danmaku list comes near this; a body that inflates past it is refused, so a
// small compressed answer cannot make the program allocate without bound.
inline constexpr std::size_t kMaxInflatedDanmakuBytes = 32u << 20;

// The body as XML text: as it is when it starts with '<' (after white space or a
// BOM), else inflated as raw deflate, then as a zlib stream, then as gzip. Fails when
// no form gives a complete stream, and when the output would pass `limit` bytes.
Result<std::string> InflateDanmakuBody(std::string_view body,
                                       std::size_t limit = kMaxInflatedDanmakuBytes);

struct DanmakuXml {
  std::vector<DanmakuComment> comments;  // in the list's order
  // The XML broke off (a cut answer): the comments before the break are kept.
  bool cutShort = false;
};

// The comments of a list body (compressed or not). Characters XML does not allow
// (control characters the site lets through) are removed; a "p" attribute that
// cannot be read drops that comment only; a time of "490.19100" s is read from its
// digits as 490191 ms. A JSON error answer fails with its code and message.
Result<DanmakuXml> ReadDanmakuXml(std::string_view body);

}  // namespace bv
