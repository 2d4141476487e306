#include "json_internals.h"

#include <algorithm>
#include <string>

#include "net/code_pages.h"

namespace bv::json_internal {

// Every occurrence of `from` in UTF-8 text replaced. UTF-8 never matches inside a
// character, so a byte search is right here (unlike on system texts). Built in one
// pass: replacing in place moves the rest of the text at every occurrence, which
// made a long value full of backslashes take seconds.
std::string ReplaceUtf8(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos;
       hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// ---------------------------------------------------------------------------------
// Reading JSON text.

// Builds the value from the parser's events without recursion. Members keep the
// order of the text; a repeated name keeps its first place and takes its last
// value, as a script engine's JSON.parse does, with a hash per open object so
// that large objects load in linear time. An open object collects its members in
// a list of its own: the object's own list holds constant names, so growing it
// copies every member's whole value, and a big value followed by many members at
// each of many levels took seconds per megabyte.
class DomBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DomBuilder(Json& root) : root_(root) { frames_.reserve(kMaxDepth); }

  std::size_t depth() const { return maxDepth_; }

  bool null() { return Place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return Place(Json(value)) != nullptr; }
  // Script numbers are doubles; holding every number as one keeps the answers alike.
  bool number_integer(number_integer_t value) {
    return Place(Json(static_cast<double>(value))) != nullptr;
  }
  bool number_unsigned(number_unsigned_t value) {
    return Place(Json(static_cast<double>(value))) != nullptr;
  }
  bool number_float(number_float_t value, const string_t&) { return Place(Json(value)) != nullptr; }
  bool string(string_t& value) { return Place(Json(std::move(value))) != nullptr; }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t& name) {
    Frame& frame = frames_.back();
    std::size_t at = frame.Find(name);
    if (at == kNewMember) {
      at = frame.members.size();
      if (!frame.names.empty()) frame.names.emplace(name, at);
      frame.members.emplace_back(std::move(name), nullptr);
      frame.IndexIfWide();
    }
    frame.pending = at;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  static constexpr std::size_t kNewMember = static_cast<std::size_t>(-1);
  // Objects up to this many members look a repeated name up by comparing names:
  // most objects of an answer are that small, and hashing every name of every
  // one of them cost more than the comparisons.
  static constexpr std::size_t kUnindexedMembers = 16;

  struct Frame {
    Json* node;
    std::unordered_map<std::string, std::size_t> names;  // filled once the object is wide
    std::vector<std::pair<std::string, Json>> members;   // of an open object, moved on growth
    std::size_t pending = 0;

    std::size_t Find(const std::string& name) const {
      if (!names.empty()) {
        const auto it = names.find(name);
        return it == names.end() ? kNewMember : it->second;
      }
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].first == name) return i;
      return kNewMember;
    }

    void IndexIfWide() {
      if (!names.empty() || members.size() <= kUnindexedMembers) return;
      names.reserve(members.size() * 2);
      for (std::size_t i = 0; i < members.size(); ++i) names.emplace(members[i].first, i);
    }
  };

  // Stores the value where the text puts it. The parent does not grow while a
  // child container is open, so pointers to open containers stay valid.
  Json* Place(Json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.node->is_array()) {
      auto& elements = frame.node->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json& slot = frame.members[frame.pending].second;
    slot = std::move(value);
    return &slot;
  }

  bool Open(Json&& container) {
    if (frames_.size() >= kMaxDepth) return false;
    Json* node = Place(std::move(container));
    frames_.push_back(Frame{node, {}, {}, 0});
    maxDepth_ = std::max(maxDepth_, frames_.size());
    return true;
  }

  bool Close() {
    Frame& frame = frames_.back();
    if (frame.node->is_object()) {
      auto& members =
          static_cast<Json::object_t::Container&>(frame.node->get_ref<Json::object_t&>());
      members.reserve(frame.members.size());
      for (auto& [name, value] : frame.members)
        members.emplace_back(std::move(name), std::move(value));
    }
    frames_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Frame> frames_;
  std::size_t maxDepth_ = 0;
};

// Data only: the text is never evaluated. Malformed or too deeply nested text
// gives nothing.
std::optional<ParsedValue> ParseUtf8(const std::string& utf8) {
  ParsedValue parsed;
  DomBuilder builder(parsed.value);
  if (!Json::sax_parse(utf8, &builder, Json::input_format_t::json, true, false))
    return std::nullopt;
  parsed.depth = builder.depth();
  return parsed;
}

std::optional<ParsedValue> ParseText(std::string_view text) {
  return ParseUtf8(AnsiToUtf8(text));
}

// ---------------------------------------------------------------------------------
// Writing JSON text, the way the support script's JSON.stringify writes it.

bool NeedsUnicodeEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
         c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c >= 0xFFF0;
}

// Length of the UTF-8 sequence at `i` and its code point; a broken sequence counts
// as one byte written as it is.
std::size_t DecodeUtf8At(std::string_view s, std::size_t i, char32_t& point) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  if (len == 0 || s.size() - i < len) {
    point = 0x10FFFF + 1;  // never escaped
    return 1;
  }
  point = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t j = 1; j < len; ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    if ((b & 0xC0) != 0x80) {
      point = 0x10FFFF + 1;
      return 1;
    }
    point = (point << 6) | (b & 0x3F);
  }
  return len;
}

void WriteQuoted(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    char32_t point;
    const std::size_t len = DecodeUtf8At(s, i, point);
    switch (point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (point <= 0xFFFF && NeedsUnicodeEscape(point)) {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(point >> shift) & 0xF]);
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
}

// Recursion depth is bounded by kMaxDepth, which every stored value respects.
void WriteJson(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        WriteQuoted(name, out);
        out.push_back(':');
        WriteJson(member, out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.push_back(',');
        first = false;
        WriteJson(element, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      WriteQuoted(value.get_ref<const Json::string_t&>(), out);
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      out += std::isfinite(number) ? ScriptNumberText(number) : "null";
      break;
    }
    default:
      out += "null";
      break;
  }
}

std::string CompactUtf8(const Json& value) {
  std::string out;
  WriteJson(value, out);
  return out;
}

}  // namespace bv::json_internal
