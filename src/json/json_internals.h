#pragma once
// What the json module's own files share: the general tree, paths and their
// lookups, and the readers of the compact form. Not for other modules: the
// document's interface is json_document.h.

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/compact_json.h"
#include "json/json_document.h"

namespace bv {

struct JsonDocument::State {
  // A parsed document is first held compact, which answers the reading calls; the
  // first call that needs the general tree (every change, and the readers that
  // write JSON text) builds it from there and drops the compact one.
  std::unique_ptr<CompactJson> compact;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  // Where each member of a wide object sits, made by the first lookup in it. A loop
  // over a long array looks the members on its path up again for every element,
  // and scanning a wide object each time made such loops quadratic in the size of
  // the answer. Every change to the document drops the index.
  std::unordered_map<const nlohmann::ordered_json*, std::unordered_map<std::string, std::size_t>>
      memberIndex;
};

namespace json_internal {

using Json = nlohmann::ordered_json;

// No document is ever nested deeper than this, counting the containers on the way
// down. Serialising and copying recurse, so the bound keeps hostile input (and
// hostile paths) from exhausting the stack.
inline constexpr std::size_t kMaxDepth = kMaxJsonDepth;
// Storing past the end of an array fills the gap with nulls, as script arrays show
// their holes; a gap that would need more elements than this is refused.
inline constexpr std::size_t kMaxFilledLength = std::size_t{1} << 20;
// An index too large to be written exactly never names an element.
inline constexpr std::uint64_t kHugeIndex = std::numeric_limits<std::uint64_t>::max();

// Objects up to this width are searched member by member, wider ones through an
// index.
inline constexpr std::size_t kIndexedWidth = 16;

// U+2400 in UTF-8: stands for a backslash that ToText writes raw.
inline constexpr std::string_view kRawBackslash = "\xE2\x90\x80";

// Every occurrence of `from` in UTF-8 text replaced (see json_text.cpp).
std::string ReplaceUtf8(std::string_view text, std::string_view from, std::string_view to);

// --- JSON text (json_text.cpp) ---

struct ParsedValue {
  Json value;
  std::size_t depth = 0;  // containers nested in the value (0 for a plain value)
};

// Data only: the text is never evaluated. Malformed or too deeply nested text
// gives nothing.
std::optional<ParsedValue> ParseUtf8(const std::string& utf8);
std::optional<ParsedValue> ParseText(std::string_view text);
// JSON text of a value as a script engine's JSON.stringify writes it.
void WriteJson(const Json& value, std::string& out);
std::string CompactUtf8(const Json& value);
void WriteQuoted(std::string_view s, std::string& out);

// --- Numbers as a script engine reads and writes them (json_numbers.cpp) ---

bool IsAsciiDigit(char c);
double ScriptStringToNumber(std::string_view text);
std::string ScriptNumberText(double value);

// --- Paths and the general tree (json_paths.cpp) ---

// One step of a path: a member name or an element index.
struct Step {
  bool isIndex = false;
  std::string name;  // UTF-8
  std::uint64_t index = 0;
};
using Steps = std::vector<Step>;

// How a path is joined to the root name. The document's operations differ here
// and the answers show it: "[0]" is a root element for GetText but not for TypeOf.
enum class Join {
  DotUnlessBracket,        // root + path, "." only when path does not start with "["
  AlwaysDot,               // root + "." + path
  RootOrDotUnlessBracket,  // empty path: the root itself
  RootOrAlwaysDot,
};

std::optional<Steps> PathSteps(JsonPath path, Join join);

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

// `index` may be given by lookups that change nothing.
Resolved Resolve(Json& root, const Steps& steps, std::size_t count, MemberIndex* index = nullptr);
Resolved Resolve(Json& root, const Steps& steps, MemberIndex* index = nullptr);
Json* Slot(Json& root, const Steps& steps);
bool FitsAt(const Steps& steps, std::size_t extraDepth, std::size_t valueDepth);
ParsedValue StringValue(std::string_view text);
std::optional<ParsedValue> CallerValue(std::string_view text, bool raw);
Text ToSystemText(const std::string& utf8);
Text ValueText(const Resolved& at, bool asJson);
JsonType TypeCode(const Resolved& at);
int ClampToInt(double value);

// --- The compact form of a parsed document (json_compact_reads.cpp) ---

using Kind = CompactJson::Kind;
using NodeId = CompactJson::NodeId;

struct CompactResolved {
  Lookup lookup = Lookup::Failed;
  NodeId node = CompactJson::kNone;
};

Json TreeOf(const CompactJson& json, NodeId node);
void WriteCompact(const CompactJson& json, NodeId node, std::string& out);
Json& Tree(JsonDocument::State& state);
Json& ReplacedRoot(JsonDocument::State& state);
CompactResolved ResolveCompact(const CompactJson& json, const Steps& steps);
Text CompactValueText(const CompactJson& json, const CompactResolved& at, bool asJson);
std::vector<Text> CompactKeys(const CompactJson& json, const CompactResolved& at);
JsonType CompactTypeCode(const CompactJson& json, const CompactResolved& at);
double CompactNumber(const CompactJson& json, const Steps& steps);
int CompactCount(const CompactJson& json, const Steps& steps);

}  // namespace json_internal
}  // namespace bv
