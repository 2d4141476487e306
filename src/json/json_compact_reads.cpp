/*
 * Answers reads of a parsed document straight from its compact tree, and builds the general tree
 * only when Tree is called. ResolveCompact walks a path to a node, and the text, key, type, number
 * and count functions interpret what it found. The tree, the written JSON and the key list all go
 * through ShownMembers, so they agree on repeated names. While state.compact is set it is the
 * document; once it is reset, state.root is. Names and strings are held as UTF-8 and converted
 * when they leave as Text.
 */
#include "json_internals.h"

#include <cmath>

#include "net/code_pages.h"

namespace bv::json_internal {

// ---------------------------------------------------------------------------------
// The compact form of a parsed document.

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
    // A place equal to shown.size() means the name has not been seen yet. So {"a":1,"b":2,"a":3}
    // gives a:3, b:2: the second "a" finds place 0 and only its value changes.
    std::size_t at = shown.size();
    if (count > kIndexedWidth) {
      // try_emplace leaves an existing entry alone, so a repeated name gets its first place back,
      // and a new one gets shown.size(). The keys are views into the compact form's buffer, which
      // does not change here.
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
  // Members are appended directly to the object's underlying container, where nothing looks for a
  // repeated name. This relies on ShownMembers having made the names unique.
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
      // JSON has no notation for infinity or NaN, so such a value is written as null.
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
    // Index entries made for the old root must not outlive it. The compact form goes last because
    // TreeOf reads from it; node ids and views taken from it must not be used after this call.
    state.memberIndex.clear();
    state.root = std::move(root);
    state.compact.reset();
  }
  return state.root;
}

// The root about to be replaced whole: nothing to build.
Json& ReplacedRoot(JsonDocument::State& state) {
  // The returned root still holds its earlier content, not the document's, so the caller has to
  // assign it.
  state.compact.reset();
  state.memberIndex.clear();
  return state.root;
}

// Resolve, over the compact form.
CompactResolved ResolveCompact(const CompactJson& json, const Steps& steps) {
  // An empty path leaves this at the root.
  CompactResolved at{Lookup::Found, json.Root()};
  for (const Step& step : steps) {
    // Only the last step may miss. In {"a":1} the path a, b ends as Missing, because a number has
    // no children, but b, c takes a further step from a missing value and ends with the default
    // result. A step from null does the same.
    if (at.lookup != Lookup::Found || json.KindOf(at.node) == Kind::Null) return {};
    NodeId child = CompactJson::kNone;
    if (json.KindOf(at.node) == Kind::Object) {
      if (!step.isIndex)
        child = json.Member(at.node, step.name);
      else if (step.index != kHugeIndex)
        child = json.Member(at.node, std::to_string(step.index));
    } else if (json.KindOf(at.node) == Kind::Array && step.isIndex &&
               step.index < json.Size(at.node)) {
      // Arrays answer only to an index within range; a name step, even "length", comes out as
      // Missing.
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
  // Kept as a lambda so that the JSON is only built on the paths that return it.
  const auto written = [&] {
    std::string out;
    WriteCompact(json, at.node, out);
    return ToSystemText(out);
  };
  // With asJson a string keeps its quotes and escapes and null reads "null"; without it they give
  // the bare text and an empty one. Arrays and objects are written as JSON either way.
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
    // Going through ShownMembers lists a repeated name once. An array's keys are its positions as
    // text, "0" upward, and other kinds have no keys.
    for (const auto& member : ShownMembers(json, at.node))
      keys.push_back(Utf8ToAnsi(json.Utf8(member.first)));
  } else if (json.KindOf(at.node) == Kind::Array) {
    for (std::size_t i = 0; i < json.Size(at.node); ++i) keys.push_back(std::to_string(i));
  }
  return keys;
}

// A null value reports the same type as an absent one, Missing, while a failed lookup reports
// Other.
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
      // A string that converts to NaN ends up as 0 through the check at the end. False, null,
      // arrays and objects keep the initial 0.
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
    // Only a value held as a number counts: {"length":3} gives 3, while {"length":"3"} and an
    // object without that member give 0, however many members it has.
    const NodeId length = json.Member(at.node, "length");
    if (length != CompactJson::kNone && json.KindOf(length) == Kind::Number)
      return ClampToInt(json.Number(length));
  }
  return 0;
}

}  // namespace bv::json_internal
