#include "extras/danmaku_xml.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <pugixml.hpp>

#include "extras/answer_json.h"
#include "extras/decimal_seconds.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

constexpr int kRawDeflate = -MAX_WBITS;
constexpr int kZlib = MAX_WBITS;
constexpr int kGzip = 16 + MAX_WBITS;

// One zlib inflate stream; ended on every path.
class Inflater {
 public:
  explicit Inflater(int windowBits) { ready_ = inflateInit2(&stream_, windowBits) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

enum class InflateOutcome { Complete, Broken, TooLarge };

InflateOutcome Inflate(std::string_view input, int windowBits, std::size_t limit,
                       std::string& output) {
  output.clear();
  Inflater inflater(windowBits);
  if (!inflater.ready()) return InflateOutcome::Broken;
  z_stream& stream = inflater.stream();
  std::array<unsigned char, 16384> piece;
  std::size_t position = 0;
  while (true) {
    const std::size_t chunk = std::min<std::size_t>(input.size() - position, 1u << 20);
    // zlib never writes through next_in; the cast only satisfies its older API.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + position));
    stream.avail_in = static_cast<uInt>(chunk);
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = piece.size() - stream.avail_out;
    position += chunk - stream.avail_in;
    if (output.size() + produced > limit) return InflateOutcome::TooLarge;
    output.append(reinterpret_cast<const char*>(piece.data()), produced);
    if (status == Z_STREAM_END) return InflateOutcome::Complete;
    // Z_BUF_ERROR with nothing left to read: the stream was cut short.
    if (status != Z_OK) return InflateOutcome::Broken;
  }
}

bool StartsAsXml(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '<';
}

template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The fields of a "p" attribute: time, mode, size, colour, sent at, pool, sender,
// id and (in newer lists) weight.
std::optional<DanmakuComment> CommentOf(std::string_view p, std::string_view text) {
  std::array<std::string_view, 9> fields{};
  std::size_t count = 0;
  while (count < fields.size()) {
    const std::size_t comma = p.find(',');
    fields[count++] = p.substr(0, comma);
    if (comma == std::string_view::npos) break;
    p.remove_prefix(comma + 1);
  }
  if (count < 8) return std::nullopt;
  DanmakuComment c;
  const std::optional<std::int64_t> ms = DecimalSecondsToMilliseconds(fields[0]);
  std::int64_t colour = 0;
  if (!ms || !ParseNumber(fields[1], c.mode) || !ParseNumber(fields[2], c.fontSize) ||
      !ParseNumber(fields[3], colour))
    return std::nullopt;
  c.progressMs = std::max<std::int64_t>(*ms, 0);
  c.color = static_cast<std::uint32_t>(colour) & 0xFFFFFFu;
  if (c.mode == 0) c.mode = static_cast<int>(DanmakuMode::Scroll);
  if (c.fontSize <= 0) c.fontSize = 25;
  if (!ParseNumber(fields[4], c.sentAt)) c.sentAt = 0;
  if (!ParseNumber(fields[5], c.pool)) c.pool = 0;
  c.id = CleanText(fields[7]);
  if (count > 8 && !ParseNumber(fields[8], c.weight)) c.weight = 0;
  c.content = CleanText(text);
  return c;
}

// The body inflated as raw deflate, then zlib, then gzip: the first complete stream.
Result<std::string> InflateCompressed(std::string_view body, std::size_t limit) {
  std::string output;
  for (const int windowBits : {kRawDeflate, kZlib, kGzip}) {
    const InflateOutcome outcome = Inflate(body, windowBits, limit, output);
    if (outcome == InflateOutcome::Complete) return output;
    if (outcome == InflateOutcome::TooLarge)
      return Fail(FailureKind::Site,
                  "the danmaku list inflates beyond " + std::to_string(limit >> 20) + " MiB");
  }
  return Fail(FailureKind::Site, "the danmaku list is neither XML nor a complete deflate stream");
}

// A body that begins with '{' is the site's JSON error answer when it parses as JSON
// (a deflate stream may begin with that byte too).
std::optional<Failure> JsonRefusal(std::string_view body) {
  if (body.empty() || body.front() != '{') return std::nullopt;
  Result<AnswerJson> answer = ParseAnswer(body);
  if (!answer) return std::nullopt;
  if (!answer->is_object()) return Failure{FailureKind::Site, "unexpected danmaku answer", {}, 0};
  return RefusalOf(*answer);
}

Result<DanmakuXml> ParseList(const std::string& xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  // A failed parse keeps the part of the tree read before the fault.
  const pugi::xml_node root = document.child("i");
  if (!root) {
    // A captcha or block page where the list should be.
    if (document.child("html") || document.child("HTML"))
      return Fail(FailureKind::RiskControl,
                  "the site sent a web page instead of danmaku "
                  "(risk control or a captcha)");
    return Fail(FailureKind::Site, "the danmaku list is not the expected XML");
  }
  DanmakuXml list;
  list.cutShort = !parsed;
  for (const pugi::xml_node d : root.children("d")) {
    std::optional<DanmakuComment> comment = CommentOf(d.attribute("p").value(), d.child_value());
    if (comment) list.comments.push_back(std::move(*comment));
  }
  return list;
}

}  // namespace

Result<std::string> InflateDanmakuBody(std::string_view body, std::size_t limit) {
  if (!StartsAsXml(body)) return InflateCompressed(body, limit);
  if (body.size() > limit) return Fail(FailureKind::Site, "the danmaku list is too large");
  return std::string(body);
}

Result<DanmakuXml> ReadDanmakuXml(std::string_view body) {
  if (std::optional<Failure> refusal = JsonRefusal(body)) return Fail(std::move(*refusal));
  Result<std::string> xml = InflateDanmakuBody(body);
  if (!xml) return Fail(std::move(xml).error());
  Result<DanmakuXml> list = ParseList(*xml);
  // A compressed body can begin with '<' by chance: when it is no list as text, it
  // may still be one inflated.
  if (!list && StartsAsXml(body)) {
    Result<std::string> inflated = InflateCompressed(body, kMaxInflatedDanmakuBytes);
    if (inflated) {
      Result<DanmakuXml> again = ParseList(*inflated);
      if (again) return again;
    }
  }
  return list;
}

}  // namespace bv
