// A danmaku segment (or view) body as the protobuf endpoint sends it, decoded and
// laid out as ASS: every comment is accounted for and no text escapes its line.

#include <cstddef>
#include <cstdint>

#include "extras/danmaku_segment.h"
#include "fuzz_support.h"
#include "side_file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const auto view = bv::ReadDanmakuView(input);
  if (view) {
    const std::int64_t count = bv::DanmakuSegmentCount(&*view, 6'709'000);
    FUZZ_CHECK(count >= 1 && count <= 1000);
  }
  const auto comments = bv::DecodeDanmakuSegment(input);
  if (!comments) {
    FUZZ_CHECK(!comments.error().message.empty());
    return 0;
  }
  for (const bv::DanmakuComment& c : *comments) {
    FUZZ_CHECK(c.progressMs >= 0 && c.mode != 0 && c.color <= 0xFFFFFFu);
    FUZZ_CHECK(bv::fuzz::IsValidUtf8(c.content) && bv::fuzz::IsValidUtf8(c.id));
  }
  const bv::DanmakuStyle style =
      size >= 2 ? bv::fuzz::StyleFrom(data[size - 1], data[size - 2]) : bv::DanmakuStyle{};
  bv::fuzz::CheckAss(bv::WriteDanmakuAss(*comments, style), comments->size());
  return 0;
}
