#include "json/json_document.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "json/compact_json.h"
#include "net/code_pages.h"

namespace bv {

using Json = nlohmann::ordered_json;

struct JsonDocument::State {
  // A parsed document is first held compact, which answers the reading calls; the
  // first call that needs the general tree (every change, and the readers that
  // write JSON text) builds it from there and drops the compact one.
  std::unique_ptr<CompactJson> compact;
  Json root = Json::object();
  // Where each member of a wide object sits, made by the first lookup in it. A loop
  // over a long array looks the members on its path up again for every element,
  // and scanning a wide object each time made such loops quadratic in the size of
  // the answer. Every change to the document drops the index.
  std::unordered_map<const Json*, std::unordered_map<std::string, std::size_t>> memberIndex;
};

namespace {

// No document is ever nested deeper than this, counting the containers on the way
// down. Serialising and copying recurse, so the bound keeps hostile input (and
// hostile paths) from exhausting the stack.
constexpr std::size_t kMaxDepth = kMaxJsonDepth;
// Storing past the end of an array fills the gap with nulls, as script arrays show
// their holes; a gap that would need more elements than this is refused.
constexpr std::size_t kMaxFilledLength = std::size_t{1} << 20;
// An index too large to be written exactly never names an element.
constexpr std::uint64_t kHugeIndex = std::numeric_limits<std::uint64_t>::max();

// U+2400 in UTF-8: stands for a backslash that ToText writes raw.
constexpr std::string_view kRawBackslash = "\xE2\x90\x80";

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

struct ParsedValue {
  Json value;
  std::size_t depth = 0;  // containers nested in the value (0 for a plain value)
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
// Numbers as a script engine reads and writes them.

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Number(text) for the decimal, hexadecimal and Infinity forms; NaN otherwise.
double ScriptStringToNumber(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double value = 0;
    for (char c : text.substr(2)) {
      int digit;
      if (IsAsciiDigit(c))
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return nan;
      value = value * 16 + digit;
    }
    return value;
  }

  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;

  // digits [. digits] | . digits, then an optional exponent
  std::size_t i = 0, mantissaDigits = 0;
  while (i < body.size() && IsAsciiDigit(body[i])) ++i, ++mantissaDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsAsciiDigit(body[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return nan;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponentStart = i;
    while (i < body.size() && IsAsciiDigit(body[i])) ++i;
    if (i == exponentStart) return nan;
  }
  if (i != body.size()) return nan;

  // strtod in the C locale: the process locale may use another decimal point.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(text);
  return cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : nan;
}

// Number to text as a script engine's String(number) writes it: the shortest digits
// that read back as the same number, in plain form from 1e-6 up to 1e21.
std::string ScriptNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string sign = value < 0 ? "-" : "";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
  if (ec != std::errc{}) return "NaN";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t ePos = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point sits after n digits
  std::string out = sign;
  if (k <= n && n <= 21) {
    out += digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n)) + "." +
           digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Appended piece by piece: "0." + std::string(...) draws a false -Wrestrict
    // from GCC 12 in optimised builds.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return out;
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

// ---------------------------------------------------------------------------------
// Paths.

// One step of a path: a member name or an element index.
struct Step {
  bool isIndex = false;
  std::string name;  // UTF-8
  std::uint64_t index = 0;
};
using Steps = std::vector<Step>;

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool IsNamePart(unsigned char c) {
  return IsNameStart(c) || IsAsciiDigit(static_cast<char>(c));
}

// Reads what follows the root name: (".name" | "[digits]")*. Anything else is not
// a path at all, and no lookup is made for it.
std::optional<Steps> ParseSteps(std::string_view suffix) {
  Steps steps;
  std::size_t i = 0;
  while (i < suffix.size()) {
    Step step;
    if (suffix[i] == '.') {
      const std::size_t start = ++i;
      if (i >= suffix.size() || !IsNameStart(static_cast<unsigned char>(suffix[i])))
        return std::nullopt;
      while (i < suffix.size() && IsNamePart(static_cast<unsigned char>(suffix[i]))) ++i;
      step.name = std::string(suffix.substr(start, i - start));
    } else if (suffix[i] == '[') {
      const std::size_t start = ++i;
      while (i < suffix.size() && IsAsciiDigit(suffix[i])) ++i;
      if (i == start || i >= suffix.size() || suffix[i] != ']') return std::nullopt;
      step.isIndex = true;
      std::uint64_t value = 0;
      const auto [end, ec] = std::from_chars(suffix.data() + start, suffix.data() + i, value);
      step.index = (ec == std::errc{} && value < kHugeIndex) ? value : kHugeIndex;
      ++i;
    } else {
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// How a path is joined to the root name. The document's operations differ here
// and the answers show it: "[0]" is a root element for GetText but not for TypeOf.
enum class Join {
  DotUnlessBracket,        // root + path, "." only when path does not start with "["
  AlwaysDot,               // root + "." + path
  RootOrDotUnlessBracket,  // empty path: the root itself
  RootOrAlwaysDot,
};

std::optional<Steps> PathSteps(JsonPath path, Join join) {
  const bool emptyIsRoot = join == Join::RootOrDotUnlessBracket || join == Join::RootOrAlwaysDot;
  const bool dotBeforeBracket = join == Join::AlwaysDot || join == Join::RootOrAlwaysDot;
  if (path.empty()) return emptyIsRoot ? std::optional<Steps>(Steps{}) : std::nullopt;
  // A NUL is no character of a path, like any other outside its syntax. The text
  // conversion would end the path there, and "a\0[0].b" would then answer for "a".
  if (path.find('\0') != JsonPath::npos) return std::nullopt;
  std::string suffix = (path[0] == '[' && !dotBeforeBracket) ? "" : ".";
  suffix += AnsiToUtf8(path);
  return ParseSteps(suffix);
}

enum class Lookup {
  Found,
  Missing,  // no such member or element
  Failed,   // the parent itself is missing or null
};

struct Resolved {
  Lookup lookup = Lookup::Failed;
  Json* node = nullptr;
};

using MemberIndex = decltype(JsonDocument::State::memberIndex);

// Objects up to this width are searched member by member.
constexpr std::size_t kIndexedWidth = 16;

Json* Child(Json& parent, const Step& step, MemberIndex* index) {
  if (parent.is_object()) {
    if (step.isIndex && step.index == kHugeIndex) return nullptr;
    auto& members = parent.get_ref<Json::object_t&>();
    const std::string name = step.isIndex ? std::to_string(step.index) : step.name;
    if (index && members.size() > kIndexedWidth) {
      auto& list = static_cast<Json::object_t::Container&>(members);
      auto positions = index->find(&parent);
      if (positions == index->end()) {
        // Built aside, so that a failed allocation leaves no partial index behind.
        std::unordered_map<std::string, std::size_t> made;
        for (std::size_t i = 0; i < list.size(); ++i) made.try_emplace(list[i].first, i);
        positions = index->emplace(&parent, std::move(made)).first;
      }
      const auto found = positions->second.find(name);
      return found == positions->second.end() ? nullptr : &list[found->second].second;
    }
    const auto it = members.find(name);
    return it == members.end() ? nullptr : &it->second;
  }
  if (parent.is_array() && step.isIndex && step.index < parent.size())
    return &parent[static_cast<std::size_t>(step.index)];
  return nullptr;  // members of plain values and of arrays are simply not there
}

// `index` may be given by lookups that change nothing.
Resolved Resolve(Json& root, const Steps& steps, std::size_t count, MemberIndex* index = nullptr) {
  Resolved at{Lookup::Found, &root};
  for (std::size_t i = 0; i < count; ++i) {
    if (at.lookup != Lookup::Found || at.node->is_null()) return {Lookup::Failed, nullptr};
    Json* child = Child(*at.node, steps[i], index);
    at = child ? Resolved{Lookup::Found, child} : Resolved{Lookup::Missing, nullptr};
  }
  return at;
}

Resolved Resolve(Json& root, const Steps& steps, MemberIndex* index = nullptr) {
  return Resolve(root, steps, steps.size(), index);
}

// The place a value is stored at: an existing member or element, a new member at
// the end of its object, or an element past the end of an array (the gap becomes
// nulls). Nothing when the parent is missing or cannot hold the step.
Json* Slot(Json& root, const Steps& steps) {
  if (steps.empty()) return &root;
  const Resolved parent = Resolve(root, steps, steps.size() - 1);
  if (parent.lookup != Lookup::Found) return nullptr;
  const Step& last = steps.back();
  Json& node = *parent.node;
  if (node.is_object()) {
    if (last.isIndex && last.index == kHugeIndex) return nullptr;
    return &node[last.isIndex ? std::to_string(last.index) : last.name];
  }
  if (node.is_array() && last.isIndex) {
    auto& elements = node.get_ref<Json::array_t&>();
    if (last.index >= elements.size()) {
      if (last.index >= kMaxFilledLength) return nullptr;
      elements.resize(static_cast<std::size_t>(last.index) + 1);
    }
    return &elements[static_cast<std::size_t>(last.index)];
  }
  return nullptr;
}

// A value stored below `steps` keeps the whole document within kMaxDepth.
bool FitsAt(const Steps& steps, std::size_t extraDepth, std::size_t valueDepth) {
  return steps.size() + extraDepth + valueDepth <= kMaxDepth;
}

// A string value from a system text.
ParsedValue StringValue(std::string_view text) {
  return {Json(AnsiToUtf8(text)), 0};
}

// The value a caller passes: a string, or with `raw` the JSON value written in it.
std::optional<ParsedValue> CallerValue(std::string_view text, bool raw) {
  if (raw) return ParseText(text);
  return StringValue(text);
}

Text ToSystemText(const std::string& utf8) {
  return Utf8ToAnsi(utf8);
}

// The text answer for a value found at a path.
Text ValueText(const Resolved& at, bool asJson) {
  if (at.lookup != Lookup::Found) return {};
  const Json& value = *at.node;
  if (asJson) return ToSystemText(CompactUtf8(value));
  switch (value.type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::string:
      return ToSystemText(value.get_ref<const Json::string_t&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return FormatNumber(value.get<double>());
    default:
      return ToSystemText(CompactUtf8(value));
  }
}

JsonType TypeCode(const Resolved& at) {
  if (at.lookup == Lookup::Failed) return JsonType::Other;
  if (at.lookup == Lookup::Missing) return JsonType::Missing;
  switch (at.node->type()) {
    case Json::value_t::null:
      return JsonType::Missing;
    case Json::value_t::boolean:
      return JsonType::Boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return JsonType::Number;
    case Json::value_t::object:
      return JsonType::Object;
    case Json::value_t::array:
      return JsonType::Array;
    case Json::value_t::string:
      return JsonType::String;
    default:
      return JsonType::Other;
  }
}

int ClampToInt(double value) {
  if (!std::isfinite(value)) return 0;
  const double truncated = std::trunc(value);
  if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(truncated);
}

// ---------------------------------------------------------------------------------
// The compact form of a parsed document.

using Kind = CompactJson::Kind;
using NodeId = CompactJson::NodeId;

// The members an object shows, as (name, value) nodes: a repeated name keeps the
// place of its first occurrence and takes its last value, as DomBuilder does.
std::vector<std::pair<NodeId, NodeId>> ShownMembers(const CompactJson& json, NodeId object) {
  const std::size_t count = json.Size(object);
  std::vector<std::pair<NodeId, NodeId>> shown;
  shown.reserve(count);
  std::unordered_map<std::string_view, std::size_t> places;  // for wide objects only
  for (std::size_t i = 0; i < count; ++i) {
    const NodeId name = json.MemberName(object, i);
    const std::string_view nameText = json.Utf8(name);
    std::size_t at = shown.size();
    if (count > kIndexedWidth) {
      at = places.try_emplace(nameText, shown.size()).first->second;
    } else {
      for (std::size_t j = 0; j < shown.size() && at == shown.size(); ++j)
        if (json.Utf8(shown[j].first) == nameText) at = j;
    }
    if (at < shown.size())
      shown[at].second = json.MemberValue(object, i);
    else
      shown.emplace_back(name, json.MemberValue(object, i));
  }
  return shown;
}

// The general tree of a compact value. Recursion depth is bounded by kMaxDepth,
// which the compact reader keeps.
Json TreeOf(const CompactJson& json, NodeId node) {
  switch (json.KindOf(node)) {
    case Kind::Null:
      return nullptr;
    case Kind::False:
      return false;
    case Kind::True:
      return true;
    case Kind::Number:
      return json.Number(node);
    case Kind::String:
      return std::string(json.Utf8(node));
    case Kind::Array: {
      Json out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      elements.reserve(json.Size(node));
      for (std::size_t i = 0; i < json.Size(node); ++i)
        elements.push_back(TreeOf(json, json.Element(node, i)));
      return out;
    }
    case Kind::Object:
      break;
  }
  Json out = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  const auto shown = ShownMembers(json, node);
  members.reserve(shown.size());
  for (const auto& [name, value] : shown)
    members.emplace_back(std::string(json.Utf8(name)), TreeOf(json, value));
  return out;
}

// WriteJson of a compact value, without building the general tree.
void WriteCompact(const CompactJson& json, NodeId node, std::string& out) {
  switch (json.KindOf(node)) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::False:
      out += "false";
      break;
    case Kind::True:
      out += "true";
      break;
    case Kind::Number: {
      const double number = json.Number(node);
      out += std::isfinite(number) ? ScriptNumberText(number) : "null";
      break;
    }
    case Kind::String:
      WriteQuoted(json.Utf8(node), out);
      break;
    case Kind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < json.Size(node); ++i) {
        if (i > 0) out.push_back(',');
        WriteCompact(json, json.Element(node, i), out);
      }
      out.push_back(']');
      break;
    case Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, value] : ShownMembers(json, node)) {
        if (!first) out.push_back(',');
        first = false;
        WriteQuoted(json.Utf8(name), out);
        out.push_back(':');
        WriteCompact(json, value, out);
      }
      out.push_back('}');
      break;
    }
  }
}

// The general tree of the document, built from the compact form on first need.
// Built aside: a failed allocation leaves the compact form in place.
Json& Tree(JsonDocument::State& state) {
  if (state.compact) {
    Json root = TreeOf(*state.compact, state.compact->Root());
    state.memberIndex.clear();
    state.root = std::move(root);
    state.compact.reset();
  }
  return state.root;
}

// The root about to be replaced whole: nothing to build.
Json& ReplacedRoot(JsonDocument::State& state) {
  state.compact.reset();
  state.memberIndex.clear();
  return state.root;
}

struct CompactResolved {
  Lookup lookup = Lookup::Failed;
  NodeId node = CompactJson::kNone;
};

// Resolve, over the compact form.
CompactResolved ResolveCompact(const CompactJson& json, const Steps& steps) {
  CompactResolved at{Lookup::Found, json.Root()};
  for (const Step& step : steps) {
    if (at.lookup != Lookup::Found || json.KindOf(at.node) == Kind::Null) return {};
    NodeId child = CompactJson::kNone;
    if (json.KindOf(at.node) == Kind::Object) {
      if (!step.isIndex)
        child = json.Member(at.node, step.name);
      else if (step.index != kHugeIndex)
        child = json.Member(at.node, std::to_string(step.index));
    } else if (json.KindOf(at.node) == Kind::Array && step.isIndex &&
               step.index < json.Size(at.node)) {
      child = json.Element(at.node, static_cast<std::size_t>(step.index));
    }
    at = child != CompactJson::kNone ? CompactResolved{Lookup::Found, child}
                                     : CompactResolved{Lookup::Missing, CompactJson::kNone};
  }
  return at;
}

// ValueText over the compact form.
Text CompactValueText(const CompactJson& json, const CompactResolved& at, bool asJson) {
  if (at.lookup != Lookup::Found) return {};
  const auto written = [&] {
    std::string out;
    WriteCompact(json, at.node, out);
    return ToSystemText(out);
  };
  if (asJson) return written();
  switch (json.KindOf(at.node)) {
    case Kind::Null:
      return {};
    case Kind::String:
      return Utf8ToAnsi(json.Utf8(at.node));
    case Kind::True:
      return "true";
    case Kind::False:
      return "false";
    case Kind::Number:
      return FormatNumber(json.Number(at.node));
    default:
      return written();
  }
}

// Keys over the compact form.
std::vector<Text> CompactKeys(const CompactJson& json, const CompactResolved& at) {
  std::vector<Text> keys;
  if (at.lookup != Lookup::Found) return keys;
  if (json.KindOf(at.node) == Kind::Object) {
    for (const auto& member : ShownMembers(json, at.node))
      keys.push_back(Utf8ToAnsi(json.Utf8(member.first)));
  } else if (json.KindOf(at.node) == Kind::Array) {
    for (std::size_t i = 0; i < json.Size(at.node); ++i) keys.push_back(std::to_string(i));
  }
  return keys;
}

JsonType CompactTypeCode(const CompactJson& json, const CompactResolved& at) {
  if (at.lookup == Lookup::Failed) return JsonType::Other;
  if (at.lookup == Lookup::Missing) return JsonType::Missing;
  switch (json.KindOf(at.node)) {
    case Kind::Null:
      return JsonType::Missing;
    case Kind::False:
    case Kind::True:
      return JsonType::Boolean;
    case Kind::Number:
      return JsonType::Number;
    case Kind::String:
      return JsonType::String;
    case Kind::Array:
      return JsonType::Array;
    case Kind::Object:
      return JsonType::Object;
  }
  return JsonType::Other;
}

// GetNumber over the compact form.
double CompactNumber(const CompactJson& json, const Steps& steps) {
  const CompactResolved at = ResolveCompact(json, steps);
  if (at.lookup != Lookup::Found) return 0.0;
  double number = 0;
  switch (json.KindOf(at.node)) {
    case Kind::Number:
      number = json.Number(at.node);
      break;
    case Kind::String:
      number = ScriptStringToNumber(json.Utf8(at.node));
      break;
    case Kind::True:
      number = 1;
      break;
    default:
      break;
  }
  return std::isnan(number) ? 0.0 : number;
}

// Count over the compact form: an object's count is its numeric "length" member.
int CompactCount(const CompactJson& json, const Steps& steps) {
  const CompactResolved at = ResolveCompact(json, steps);
  if (at.lookup != Lookup::Found) return 0;
  if (json.KindOf(at.node) == Kind::Array)
    return ClampToInt(static_cast<double>(json.Size(at.node)));
  if (json.KindOf(at.node) == Kind::Object) {
    const NodeId length = json.Member(at.node, "length");
    if (length != CompactJson::kNone && json.KindOf(length) == Kind::Number)
      return ClampToInt(json.Number(length));
  }
  return 0;
}

// The operations never let an exception out (allocation failure included): a
// failure is the operation's neutral answer.
template <class Result, class Body>
Result OrNeutral(Result neutral, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

template <class Body>
void Quietly(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

JsonDocument::JsonDocument() {
  Initialise();
}

void JsonDocument::Destroy() {
  state_.reset();
}

void JsonDocument::Initialise() {
  // A fresh document of this object's own; copies keep the one they share.
  state_.reset();
  Quietly([&] { state_ = std::make_shared<State>(); });
}

bool JsonDocument::Parse(std::string_view text) {
  if (!state_) return false;
  Initialise();
  return OrNeutral(false, [&] {
    if (!state_) return false;
    state_->root = nullptr;
    auto compact = CompactJson::Read(text);
    if (!compact) {
      // Only a text too long for the compact form gets here as valid JSON.
      if (text.substr(0, text.find('\0')).size() > CompactJson::kMaxText)
        if (auto parsed = ParseText(text)) state_->root = std::move(parsed->value);
      return !state_->root.is_null();
    }
    const Kind kind = compact->KindOf(compact->Root());
    state_->compact = std::move(compact);
    // A plain value at the root is small: it goes to the general tree at once.
    if (kind != Kind::Object && kind != Kind::Array) Tree(*state_);
    return kind != Kind::Null;
  });
}

Text JsonDocument::ToText() const {
  return OrNeutral(Text{}, [&] {
    if (!state_) return Text{};
    std::string written;
    if (state_->compact)
      WriteCompact(*state_->compact, state_->compact->Root(), written);
    else
      written = CompactUtf8(state_->root);
    return ToSystemText(ReplaceUtf8(written, kRawBackslash, "\\"));
  });
}

void JsonDocument::SetText(JsonPath path, std::string_view value, bool isJson) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return;
    std::optional<ParsedValue> stored;
    if (isJson) {
      stored = ParseText(value.empty() ? std::string_view("{}") : value);
    } else {
      // Backslashes are held as U+2400 so that ToText writes them back raw.
      stored = ParsedValue{Json(ReplaceUtf8(AnsiToUtf8(value), "\\", kRawBackslash)), 0};
    }
    if (!stored || !FitsAt(*steps, 0, stored->depth)) return;
    if (Json* slot = Slot(Tree(*state_), *steps)) *slot = std::move(stored->value);
  });
}

void JsonDocument::SetExpression(JsonPath path, std::string_view jsonText) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return;
    auto stored = ParseText(jsonText);
    if (!stored || !FitsAt(*steps, 0, stored->depth)) return;
    if (Json* slot = Slot(Tree(*state_), *steps)) *slot = std::move(stored->value);
  });
}

void JsonDocument::SetNumber(JsonPath path, double value) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return;
    // The number goes in as its "%.13g" text; "inf" or "nan" is no number at all.
    const double stored = ScriptStringToNumber(FormatNumber(value));
    if (!std::isfinite(stored)) return;
    if (Json* slot = Slot(Tree(*state_), *steps)) *slot = stored;
  });
}

double JsonDocument::GetNumber(JsonPath path) const {
  return OrNeutral(0.0, [&] {
    if (!state_) return 0.0;
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return 0.0;
    if (state_->compact) return CompactNumber(*state_->compact, *steps);
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    if (at.lookup != Lookup::Found) return 0.0;
    double number = 0;
    if (at.node->is_number())
      number = at.node->get<double>();
    else if (at.node->is_string())
      number = ScriptStringToNumber(at.node->get_ref<const Json::string_t&>());
    else if (at.node->is_boolean())
      number = at.node->get<bool>() ? 1 : 0;
    return std::isnan(number) ? 0.0 : number;
  });
}

Text JsonDocument::GetJson(JsonPath path) const {
  return OrNeutral(Text{}, [&] {
    if (!state_) return Text{};
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return Text{};
    if (state_->compact) {
      const CompactJson& json = *state_->compact;
      return CompactValueText(json, ResolveCompact(json, *steps), true);
    }
    return ValueText(Resolve(Tree(*state_), *steps, &state_->memberIndex), true);
  });
}

Text JsonDocument::GetText(JsonPath path, bool asJson) const {
  return OrNeutral(Text{}, [&] {
    if (!state_) return Text{};
    const auto steps = PathSteps(path, Join::DotUnlessBracket);
    if (!steps) return Text{};
    if (state_->compact) {
      const CompactJson& json = *state_->compact;
      return CompactValueText(json, ResolveCompact(json, *steps), asJson);
    }
    return ValueText(Resolve(Tree(*state_), *steps, &state_->memberIndex), asJson);
  });
}

JsonDocument JsonDocument::GetObject(JsonPath path) const {
  // The value travels as its JSON text into a document of its own, so the two never
  // share anything.
  JsonDocument document;
  document.Parse(GetText(path, true));
  return document;
}

int JsonDocument::Count(JsonPath path) const {
  return OrNeutral(0, [&] {
    if (!state_) return 0;
    const auto steps = PathSteps(path, Join::RootOrDotUnlessBracket);
    if (!steps) return 0;
    if (state_->compact) return CompactCount(*state_->compact, *steps);
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    if (at.lookup != Lookup::Found) return 0;
    if (at.node->is_array()) return ClampToInt(static_cast<double>(at.node->size()));
    if (at.node->is_object()) {
      const auto& members = at.node->get_ref<const Json::object_t&>();
      const auto it = members.find("length");
      if (it != members.end() && it->second.is_number())
        return ClampToInt(it->second.get<double>());
    }
    return 0;
  });
}

int JsonDocument::ArrayCount(JsonPath path, int cap) const {
  return OrNeutral(0, [&] {
    if (!state_ || cap <= 0) return 0;
    const auto steps = PathSteps(path, Join::RootOrDotUnlessBracket);
    if (!steps) return 0;
    if (state_->compact) {
      const CompactJson& json = *state_->compact;
      const CompactResolved at = ResolveCompact(json, *steps);
      if (at.lookup != Lookup::Found || json.KindOf(at.node) != Kind::Array) return 0;
      return static_cast<int>(
          std::min<std::size_t>(json.Size(at.node), static_cast<std::size_t>(cap)));
    }
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    if (at.lookup != Lookup::Found || !at.node->is_array()) return 0;
    return static_cast<int>(std::min<std::size_t>(at.node->size(), static_cast<std::size_t>(cap)));
  });
}

void JsonDocument::Push(std::string_view value, JsonPath path, bool raw) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::RootOrDotUnlessBracket);
    if (!steps) return;
    auto stored = CallerValue(value, raw);
    if (!stored || !FitsAt(*steps, 1, stored->depth)) return;
    Json* slot = Slot(Tree(*state_), *steps);
    if (!slot) return;
    if (!slot->is_array()) *slot = Json::array();
    slot->push_back(std::move(stored->value));
  });
}

JsonDocument JsonDocument::GetItemObject(int index, JsonPath path) const {
  JsonDocument document;
  document.Parse(GetItemText(index, path, true));
  return document;
}

Text JsonDocument::GetItemText(int index, JsonPath path, bool asJson) const {
  // The element's path is written out and read like any other, so that it answers
  // exactly as GetText of that path does: a path ending in the lead byte of a
  // double-byte character reads "[" as that character's second byte either way.
  // (The empty path names the root, and "[n]" is the root's element.)
  return OrNeutral(Text{}, [&] {
    if (index < 0) return Text{};
    return GetText(std::string(path) + "[" + std::to_string(index) + "]", asJson);
  });
}

void JsonDocument::SetItem(int index, std::string_view value, bool raw) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    Step item;
    if (index >= 0) {
      item.isIndex = true;
      item.index = static_cast<std::uint64_t>(index);
    } else {
      item.name = std::to_string(index);  // a member of an object, nothing of an array
    }
    const Steps steps{item};
    auto stored = CallerValue(value, raw);
    if (!stored || !FitsAt(steps, 0, stored->depth)) return;
    if (Json* slot = Slot(Tree(*state_), steps)) *slot = std::move(stored->value);
  });
}

void JsonDocument::RemoveItem(int index) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    if (!Tree(*state_).is_array() || index < 0) return;
    auto& elements = Tree(*state_).get_ref<Json::array_t&>();
    if (static_cast<std::size_t>(index) < elements.size()) elements.erase(elements.begin() + index);
  });
}

void JsonDocument::RemoveElement(JsonPath path) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::DotUnlessBracket);
    if (!steps || steps->empty() || !steps->back().isIndex) return;
    const Resolved parent = Resolve(Tree(*state_), *steps, steps->size() - 1);
    if (parent.lookup != Lookup::Found || !parent.node->is_array()) return;
    auto& elements = parent.node->get_ref<Json::array_t&>();
    const std::uint64_t index = steps->back().index;
    if (index < elements.size())
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
  });
}

void JsonDocument::Remove(JsonPath path) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps || steps->empty()) return;
    const Resolved parent = Resolve(Tree(*state_), *steps, steps->size() - 1);
    if (parent.lookup != Lookup::Found) return;
    const Step& last = steps->back();
    Json& node = *parent.node;
    if (node.is_object()) {
      node.get_ref<Json::object_t&>().erase(last.isIndex ? std::to_string(last.index) : last.name);
    } else if (node.is_array() && last.isIndex && last.index < node.size()) {
      // Deleting an element leaves a hole, which reads as missing and writes as null.
      node[static_cast<std::size_t>(last.index)] = nullptr;
    }
  });
}

void JsonDocument::Reset(JsonType type) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    if (type == JsonType::Missing || type == JsonType::Object)
      ReplacedRoot(*state_) = Json::object();
    else if (type == JsonType::Array)
      ReplacedRoot(*state_) = Json::array();
  });
}

void JsonDocument::SetRoot(std::string_view value, bool raw) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    if (auto stored = CallerValue(value, raw)) ReplacedRoot(*state_) = std::move(stored->value);
  });
}

bool JsonDocument::Exists(JsonPath path) const {
  return OrNeutral(false, [&] {
    if (!state_) return false;
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return false;
    if (state_->compact) {
      const CompactResolved at = ResolveCompact(*state_->compact, *steps);
      return at.lookup == Lookup::Found && state_->compact->KindOf(at.node) != Kind::Null;
    }
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    return at.lookup == Lookup::Found && !at.node->is_null();
  });
}

std::vector<Text> JsonDocument::Keys(JsonPath path) const {
  return OrNeutral(std::vector<Text>{}, [&] {
    std::vector<Text> keys;
    if (!state_) return keys;
    const auto steps = PathSteps(path, Join::RootOrDotUnlessBracket);
    if (!steps) return keys;
    if (state_->compact)
      return CompactKeys(*state_->compact, ResolveCompact(*state_->compact, *steps));
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    if (at.lookup != Lookup::Found) return keys;
    if (at.node->is_object()) {
      for (const auto& member : at.node->get_ref<const Json::object_t&>())
        keys.push_back(ToSystemText(member.first));
    } else if (at.node->is_array()) {
      for (std::size_t i = 0; i < at.node->size(); ++i) keys.push_back(std::to_string(i));
    }
    return keys;
  });
}

JsonType JsonDocument::TypeOf(JsonPath path) const {
  return OrNeutral(JsonType::Other, [&] {
    if (!state_) return JsonType::Other;
    const auto steps = PathSteps(path, Join::RootOrAlwaysDot);
    if (!steps) return JsonType::Other;
    if (state_->compact)
      return CompactTypeCode(*state_->compact, ResolveCompact(*state_->compact, *steps));
    return TypeCode(Resolve(Tree(*state_), *steps, &state_->memberIndex));
  });
}

void JsonDocument::Clear() {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    ReplacedRoot(*state_) = Json::object();
  });
}

}  // namespace bv
