#include "json_internals.h"

#include <charconv>
#include <cmath>

#include "net/code_pages.h"

namespace bv::json_internal {

// ---------------------------------------------------------------------------------
// Paths.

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
Resolved Resolve(Json& root, const Steps& steps, std::size_t count, MemberIndex* index) {
  Resolved at{Lookup::Found, &root};
  for (std::size_t i = 0; i < count; ++i) {
    if (at.lookup != Lookup::Found || at.node->is_null()) return {Lookup::Failed, nullptr};
    Json* child = Child(*at.node, steps[i], index);
    at = child ? Resolved{Lookup::Found, child} : Resolved{Lookup::Missing, nullptr};
  }
  return at;
}

Resolved Resolve(Json& root, const Steps& steps, MemberIndex* index) {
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

}  // namespace bv::json_internal
