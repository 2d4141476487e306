#include "json/compact_json.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json_document.h"
#include "net/code_page_chars.h"

namespace bv {
namespace {

// Bytes a string's scan stops at: the quote, a backslash, control characters (not
// allowed raw) and every byte of a double-byte character or of an invalid one.
constexpr std::array<bool, 256> kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int b = 0; b < 256; ++b) stops[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x80;
  return stops;
}();

// Objects up to this many members are searched member by member.
constexpr std::size_t kIndexedWidth = 16;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number the way strtod reads it in the C locale; the process locale
// may use another decimal point.
double CLocaleStrtod(std::string_view token) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(token);
  return cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : strtod(copy.c_str(), nullptr);
}

}  // namespace

// One pass over the text, without recursion: open containers keep their children
// on one shared list until they close.
class CompactReader {
 public:
  CompactReader(CompactJson& out, std::string_view text) : out_(out), text_(text) {}

  bool Run() {
    SkipSpace();
    if (!Value()) return false;
    while (!frames_.empty()) {
      SkipSpace();
      if (pos_ >= text_.size()) return false;
      const char c = text_[pos_];
      Frame& frame = frames_.back();
      if (c == (frame.object ? '}' : ']')) {
        ++pos_;
        Close();
        continue;
      }
      if (frame.count > 0) {
        if (c != ',') return false;
        ++pos_;
        SkipSpace();
      }
      ++frame.count;
      if (frame.object) {
        if (!String()) return false;
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        SkipSpace();
      }
      if (!Value()) return false;
    }
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  struct Frame {
    CompactJson::NodeId node;
    std::size_t firstChild;  // in pending_
    std::size_t count = 0;   // elements or members read so far
    bool object;
  };

  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }

  CompactJson::NodeId Add(CompactJson::Kind kind, std::uint32_t size, std::uint64_t payload) {
    const auto id = static_cast<CompactJson::NodeId>(out_.nodes_.size());
    out_.nodes_.push_back({kind, size, payload});
    if (!frames_.empty()) pending_.push_back(id);
    return id;
  }

  bool Literal(std::string_view word, CompactJson::Kind kind) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    Add(kind, 0, 0);
    return true;
  }

  bool Value() {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '"':
        return String();
      case '{':
      case '[':
        return Open(text_[pos_] == '{');
      case 't':
        return Literal("true", CompactJson::Kind::True);
      case 'f':
        return Literal("false", CompactJson::Kind::False);
      case 'n':
        return Literal("null", CompactJson::Kind::Null);
      default:
        return Number();
    }
  }

  bool Open(bool object) {
    if (frames_.size() >= kMaxJsonDepth) return false;
    ++pos_;
    const auto kind = object ? CompactJson::Kind::Object : CompactJson::Kind::Array;
    const CompactJson::NodeId node = Add(kind, 0, 0);
    frames_.push_back(Frame{node, pending_.size(), 0, object});
    return true;
  }

  void Close() {
    const Frame& frame = frames_.back();
    auto& node = out_.nodes_[frame.node];
    node.size = static_cast<std::uint32_t>(frame.count);
    node.payload = out_.children_.size();
    out_.children_.insert(out_.children_.end(), pending_.begin() + frame.firstChild,
                          pending_.end());
    pending_.resize(frame.firstChild);
    frames_.pop_back();
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, held as the nearest double.
  bool Number() {
    const std::size_t start = pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0')
      ++pos_;
    else if (!digits())
      return false;
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
      integer = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
      integer = false;
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    double value = 0;
    // An integer is read as a 64-bit integer first, so "-0" is a plain zero.
    if (!(integer && token == "-0")) {
      const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
      if (ec != std::errc{} || end != token.data() + token.size()) value = CLocaleStrtod(token);
      if (!std::isfinite(value)) return false;  // too large for a double
    }
    Add(CompactJson::Kind::Number, 0, std::bit_cast<std::uint64_t>(value));
    return true;
  }

  // The four hex digits of a \u escape at pos_ (just after the "u"), or -1.
  long Hex4() {
    if (text_.size() - pos_ < 4) return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(text_[pos_ + static_cast<std::size_t>(i)]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    pos_ += 4;
    return value;
  }

  // One escape at pos_ (just after the backslash), its character appended to `out`. A high
  // surrogate must be followed by an escaped low one.
  bool Escape(std::string& out) {
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_++];
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = c;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return UnicodeEscape(out);
      default:
        return false;
    }
    out.push_back(plain);
    return true;
  }

  bool UnicodeEscape(std::string& out) {
    long point = Hex4();
    if (point < 0 || (point >= 0xDC00 && point <= 0xDFFF)) return false;
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return false;
      pos_ += 2;
      const long low = Hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, static_cast<char32_t>(point));
    return true;
  }

  // Where the run of plain bytes (none of kStringStops) from `at` ends: eight
  // bytes at a time, since a page's strings are mostly plain ASCII.
  std::size_t PlainRunEnd(std::size_t at) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    while (text_.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + at, sizeof word);
      // The lowest flagged byte is exact (only bytes above a hit can be flagged
      // falsely), which is all the search needs.
      const std::uint64_t stops = (word & kHigh) | ((word - kOnes * 0x20) & ~word & kHigh) |
                                  zeroByte(word ^ (kOnes * '"')) | zeroByte(word ^ (kOnes * '\\'));
      if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops) / 8);
      at += 8;
    }
    while (at < text_.size() && !kStringStops[static_cast<unsigned char>(text_[at])]) ++at;
    return at;
  }

  // A string at pos_ (its opening quote). Plain ASCII stays where it is in the
  // text; anything else is decoded into the buffer's tail as it is read.
  bool String() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const std::size_t start = ++pos_;
    pos_ = PlainRunEnd(pos_);
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '"') {
      Add(CompactJson::Kind::String, static_cast<std::uint32_t>(pos_ - start), start);
      ++pos_;
      return true;
    }
    std::string& out = out_.chars_;
    const std::size_t offset = out.size();
    out.append(text_.substr(start, pos_ - start));
    for (;;) {
      const auto b = static_cast<unsigned char>(text_[pos_]);
      if (b == '"') break;
      if (b < 0x20) return false;
      if (b == '\\') {
        ++pos_;
        if (!Escape(out)) return false;
      } else {
        pos_ = AppendCp936RunAsUtf8(text_, pos_, out);
      }
      const std::size_t run = pos_;
      pos_ = PlainRunEnd(pos_);
      if (pos_ >= text_.size()) return false;
      out.append(text_.substr(run, pos_ - run));
    }
    ++pos_;
    Add(CompactJson::Kind::String, static_cast<std::uint32_t>(out.size() - offset), offset);
    return true;
  }

  CompactJson& out_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> frames_;
  std::vector<CompactJson::NodeId> pending_;
};

std::unique_ptr<CompactJson> CompactJson::Read(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.size() > kMaxText) return nullptr;
  std::unique_ptr<CompactJson> json(new CompactJson);
  json->chars_.reserve(text.size() + text.size() / 8);
  json->chars_.assign(text);
  json->nodes_.reserve(text.size() / 16);
  json->children_.reserve(text.size() / 16);
  // The buffer starts with a copy of the text, so a plain string's place in the
  // text is its place in the buffer. (The reader reads the caller's text: the
  // buffer moves as decoded strings are added.)
  CompactReader reader(*json, text);
  if (!reader.Run()) return nullptr;
  return json;
}

double CompactJson::Number(NodeId node) const {
  return std::bit_cast<double>(nodes_[node].payload);
}

CompactJson::NodeId CompactJson::Member(NodeId object, std::string_view name) const {
  const std::size_t count = Size(object);
  if (count > kIndexedWidth) {
    auto positions = wide_.find(object);
    if (positions == wide_.end()) {
      // Built aside, so that a failed allocation leaves no partial index behind.
      std::unordered_map<std::string_view, NodeId> made;
      for (std::size_t i = 0; i < count; ++i)
        made.insert_or_assign(Utf8(MemberName(object, i)), MemberValue(object, i));
      positions = wide_.emplace(object, std::move(made)).first;
    }
    const auto found = positions->second.find(name);
    return found == positions->second.end() ? kNone : found->second;
  }
  for (std::size_t i = count; i-- > 0;)
    if (Utf8(MemberName(object, i)) == name) return MemberValue(object, i);
  return kNone;
}

}  // namespace bv
