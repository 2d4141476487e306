// The danmaku XML list, plain or compressed. A plain list reads the same once the
// fuzzer deflates it in each of the three forms the site may use; what it reads
// lays out as ASS with every comment accounted for.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "extras/danmaku_xml.h"
#include "fuzz_support.h"
#include "side_file_checks.h"

namespace {

// windowBits picks the wrapping: negative for raw deflate, 8 to 15 for a zlib header, 16 more for
// gzip. Any failure gives an empty string.
std::string Deflate(std::string_view content, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound is the worst case for these settings, so a single Z_FINISH call has room for the
  // whole stream.
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

// Order counts: comments are compared index by index, and the size check beforehand keeps b's
// index in range.
bool Same(const bv::DanmakuXml& a, const bv::DanmakuXml& b) {
  if (a.cutShort != b.cutShort || a.comments.size() != b.comments.size()) return false;
  for (std::size_t i = 0; i < a.comments.size(); ++i) {
    const bv::DanmakuComment &x = a.comments[i], &y = b.comments[i];
    if (x.id != y.id || x.progressMs != y.progressMs || x.mode != y.mode ||
        x.fontSize != y.fontSize || x.color != y.color || x.content != y.content)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const bv::Result<bv::DanmakuXml> list = bv::ReadDanmakuXml(input);
  if (!list) {
    FUZZ_CHECK(!list.error().message.empty());
    return 0;
  }
  for (const bv::DanmakuComment& c : list->comments)
    FUZZ_CHECK(c.progressMs >= 0 && bv::fuzz::IsValidUtf8(c.content) &&
               bv::fuzz::IsValidUtf8(c.id));
  // Only input that starts with '<' is taken as plain. Other readable input may already be
  // compressed, and deflating it again would wrap it twice.
  if (size > 0 && data[0] == '<') {
    // With MAX_WBITS at 15 these are -15, 15 and 31: raw, zlib and gzip.
    for (const int windowBits : {-MAX_WBITS, MAX_WBITS, 16 + MAX_WBITS}) {
      const bv::Result<bv::DanmakuXml> again = bv::ReadDanmakuXml(Deflate(input, windowBits));
      FUZZ_CHECK(again.has_value() && Same(*list, *again));
    }
  }
  // The last two bytes choose the style but stay part of the XML input, so one input varies both;
  // below two bytes the default style is used.
  const bv::DanmakuStyle style =
      size >= 2 ? bv::fuzz::StyleFrom(data[size - 1], data[size - 2]) : bv::DanmakuStyle{};
  // The layout is checked against the number of comments read, so the count must come from the
  // same list that was written.
  bv::fuzz::CheckAss(bv::WriteDanmakuAss(list->comments, style), list->comments.size());
  return 0;
}
