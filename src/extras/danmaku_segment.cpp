/*
 * Turns protobuf danmaku answers into the program's own structs and works out how many segments a
 * part needs. Both decoders take the same path: an empty body gives an empty result, a text body
 * becomes a failure, and the rest must parse as protobuf. Zero and negative values are settled
 * during conversion, before callers see them. The segment count can use a decoded view, but falls
 * back to the part's length without one.
 */
#include "extras/danmaku_segment.h"

#include <algorithm>
#include <limits>

#include "extras/answer_json.h"
#include "extras/danmaku.pb.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

constexpr std::int64_t kSegmentMs = 360'000;
// A hundred hours of six-minute segments.
constexpr std::int64_t kMaxSegments = 1000;
constexpr int kNormalFontSize = 25;

// Protobuf answers carry their errors as JSON; a protobuf message never starts with
// '{' or '<' (they would be fields 15 and 7 with group wire types), so the first
// byte tells them apart.
bool LooksLikeText(std::string_view body) {
  return !body.empty() && (body.front() == '{' || body.front() == '<');
}

// Each path returns a failure, even for JSON with code 0, because the callers expected protobuf.
// If ParseAnswer fails, its own failure is passed on.
Failure TextAnswerFailure(std::string_view body) {
  Result<AnswerJson> answer = ParseAnswer(body);
  if (!answer) return std::move(answer).error();
  if (answer->is_object() && IntegerMember(*answer, "code").value_or(0) != 0)
    return RefusalOf(*answer);
  return Failure{FailureKind::Site, "the site sent JSON where danmaku were expected", {}, 0};
}

// The string id wins over the number; a numeric 0 gives an empty id, not "0".
std::string IdOf(const bvsave::danmaku::DanmakuElem& elem) {
  std::string id = CleanText(elem.idstr());
  if (!id.empty()) return id;
  return elem.id() != 0 ? std::to_string(elem.id()) : std::string();
}

DanmakuComment CommentOf(const bvsave::danmaku::DanmakuElem& elem) {
  DanmakuComment comment;
  comment.id = IdOf(elem);
  comment.progressMs = std::max(elem.progress(), 0);
  comment.mode = elem.mode() == 0 ? static_cast<int>(DanmakuMode::Scroll) : elem.mode();
  comment.fontSize = elem.fontsize() == 0 ? kNormalFontSize : elem.fontsize();
  // Keeps the low 24 bits: 0xFF123456 becomes 0x123456.
  comment.color = elem.color() & 0xFFFFFFu;
  comment.content = CleanText(elem.content());
  comment.pool = elem.pool();
  comment.weight = elem.weight();
  comment.sentAt = elem.ctime();
  return comment;
}

// ParseFromArray takes its length as an int, so this must be tested before the callers' cast,
// which would otherwise change a larger size.
bool FitsParser(std::string_view body) {
  return body.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

Result<std::vector<DanmakuComment>> DecodeDanmakuSegment(std::string_view body) {
  std::vector<DanmakuComment> comments;
  if (body.empty()) return comments;
  if (LooksLikeText(body)) return Fail(TextAnswerFailure(body));
  bvsave::danmaku::DmSegMobileReply reply;
  if (!FitsParser(body) || !reply.ParseFromArray(body.data(), static_cast<int>(body.size())))
    return Fail(FailureKind::Site, "the danmaku segment is damaged");
  comments.reserve(static_cast<std::size_t>(reply.elems_size()));
  for (const auto& elem : reply.elems()) comments.push_back(CommentOf(elem));
  return comments;
}

Result<DanmakuView> ReadDanmakuView(std::string_view body) {
  DanmakuView view;
  if (body.empty()) return view;
  if (LooksLikeText(body)) return Fail(TextAnswerFailure(body));
  bvsave::danmaku::DmWebViewReply reply;
  if (!FitsParser(body) || !reply.ParseFromArray(body.data(), static_cast<int>(body.size())))
    return Fail(FailureKind::Site, "the danmaku view answer is damaged");
  view.segmentMs = std::max<std::int64_t>(reply.dm_sge().page_size(), 0);
  view.segmentCount = std::max<std::int64_t>(reply.dm_sge().total(), 0);
  view.total = std::max<std::int64_t>(reply.count(), 0);
  return view;
}

std::int64_t DanmakuSegmentCount(const DanmakuView* view, std::int64_t durationMs) {
  std::int64_t count = 0;
  if (view != nullptr && view->segmentCount > 0) {
    count = view->segmentCount;
  } else {
    // Clamping first keeps the rounding up from overflowing. 360,000 ms gives 1 segment, 360,001
    // ms gives 2.
    const std::int64_t duration =
        std::clamp<std::int64_t>(durationMs, 0, kMaxSegments * kSegmentMs);
    count = (duration + kSegmentMs - 1) / kSegmentMs;
  }
  // Bounds the view's count too, and raises the 0 of an empty duration to 1.
  return std::clamp<std::int64_t>(count, 1, kMaxSegments);
}

}  // namespace bv
