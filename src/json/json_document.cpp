/*
 * Answers path queries on a JSON value and changes it in place, holding the value behind a shared
 * state pointer. A path is first split into steps, with a join mode that decides whether an empty
 * path or a leading "[" is accepted. Reads then walk the compact form while it is held, or else
 * the general tree; changes go through the tree, which replaces the compact form. A change drops
 * the member index before it touches the tree, and is seen by the copies sharing the state.
 * Without a state, calls give neutral answers or do nothing until Initialise makes a new one.
 */
#include "json/json_document.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "json_internals.h"
#include "net/code_pages.h"

namespace bv {

using namespace json_internal;

namespace {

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

// A body that throws halfway is not rolled back, so the storing operations build and check their
// new value first and touch the tree last.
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

// Lets go of this object's reference alone: copies keep the document alive and usable. Parse does
// not bring a destroyed object back, Initialise does.
void JsonDocument::Destroy() {
  state_.reset();
}

void JsonDocument::Initialise() {
  // A fresh document of this object's own; copies keep the one they share.
  state_.reset();
  // If the allocation fails, state_ stays null, the same condition as after Destroy, which is why
  // callers test it again.
  Quietly([&] { state_ = std::make_shared<State>(); });
}

bool JsonDocument::Parse(std::string_view text) {
  if (!state_) return false;
  // Detaches from the copies before reading, so they keep the old value even when the new text
  // turns out to be malformed.
  Initialise();
  return OrNeutral(false, [&] {
    if (!state_) return false;
    // A new state starts as an empty object. Null takes its place here so that a failed parse does
    // not read as a successful "{}".
    state_->root = nullptr;
    auto compact = CompactJson::Read(text);
    if (!compact) {
      // Only a text too long for the compact form gets here as valid JSON.
      if (text.substr(0, text.find('\0')).size() > CompactJson::kMaxText)
        if (auto parsed = ParseText(text)) state_->root = std::move(parsed->value);
      return !state_->root.is_null();
    }
    // The kind has to be read before the move on the next line empties `compact`.
    const Kind kind = compact->KindOf(compact->Root());
    state_->compact = std::move(compact);
    // A plain value at the root is small: it goes to the general tree at once.
    if (kind != Kind::Object && kind != Kind::Array) Tree(*state_);
    // The valid text "null" therefore answers false, just as malformed text does.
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
    // The index is keyed by node address and holds member positions, both of which a change can
    // make stale. It goes first, so no later return or exception can leave it behind.
    state_->memberIndex.clear();
    // With this join "[0]" becomes ".[0]", which is no valid path, so elements of a root array
    // cannot be addressed here; SetItem reaches them.
    const auto steps = PathSteps(path, Join::AlwaysDot);
    if (!steps) return;
    std::optional<ParsedValue> stored;
    if (isJson) {
      stored = ParseText(value.empty() ? std::string_view("{}") : value);
    } else {
      // Backslashes are held as U+2400 so that ToText writes them back raw.
      stored = ParsedValue{Json(ReplaceUtf8(AnsiToUtf8(value), "\\", kRawBackslash)), 0};
    }
    // Checked before Slot, because Slot may itself add a member or lengthen an array. With a limit
    // of 512, a path of 3 steps takes a value nested up to 509 deep.
    if (!stored || !FitsAt(*steps, 0, stored->depth)) return;
    // Parents are not created: storing at "a.b" does nothing while "a" is missing. Storing at
    // "a[5]" in an array of 2 lengthens it to 6, with nulls at 2 to 4.
    if (Json* slot = Slot(Tree(*state_), *steps)) *slot = std::move(stored->value);
  });
}

// Works like SetText with isJson, except that an empty text is not turned into "{}".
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
    // The old value stays when the number is refused. Since 13 significant digits are kept,
    // 0.1234567890123456 is stored as 0.1234567890123.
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
    // Although the method is const, this lookup may fill the index in the shared state, so even
    // plain reads through two copies must stay on one thread.
    const Resolved at = Resolve(Tree(*state_), *steps, &state_->memberIndex);
    if (at.lookup != Lookup::Found) return 0.0;
    double number = 0;
    // Strings convert as in a script: "0x1F" gives 31 and a blank string 0, while "12px" gives
    // NaN, which ends up as 0 below. Null, objects and arrays keep the initial 0.
    if (at.node->is_number())
      number = at.node->get<double>();
    else if (at.node->is_string())
      number = ScriptStringToNumber(at.node->get_ref<const Json::string_t&>());
    else if (at.node->is_boolean())
      number = at.node->get<bool>() ? 1 : 0;
    return std::isnan(number) ? 0.0 : number;
  });
}

// Differs from GetText in two ways: a string comes back quoted, as JSON, and a path starting with
// "[" is refused.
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
    // "[0].id" is read as element 0 and then member "id". An empty path is refused here, so the
    // root's text comes from ToText.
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
  // The JSON form keeps a string quoted, so it parses back as a string. A path that finds nothing
  // gives empty text, which leaves the new document with a null root instead of an empty object.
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
      // An object with a numeric "length" counts as array-like: {"length": 2.9} answers 2, while a
      // "length" held as a string answers 0.
      const auto it = members.find("length");
      if (it != members.end() && it->second.is_number())
        return ClampToInt(it->second.get<double>());
    }
    return 0;
  });
}

int JsonDocument::ArrayCount(JsonPath path, int cap) const {
  return OrNeutral(0, [&] {
    // Refusing a cap below 1 here also keeps a negative one from becoming a huge unsigned number
    // in the casts below.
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
    // The extra 1 is the array that will hold the element: at path "a" the value may be nested 510
    // deep, as 1 + 1 + 510 is 512.
    if (!stored || !FitsAt(*steps, 1, stored->depth)) return;
    Json* slot = Slot(Tree(*state_), *steps);
    if (!slot) return;
    // Slot hands back a null for a new member, which becomes an array here, so pushing "x" at
    // "list" into {} gives {"list":["x"]}. Any other value that is not an array is replaced too,
    // including an object at the root.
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
    // The step is built by hand because the path syntax has no way to write a name such as "-1".
    // On a root object, index 3 means the member "3".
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
    // Later elements move down: removing index 1 from [1,2,3] leaves [1,3].
    if (static_cast<std::size_t>(index) < elements.size()) elements.erase(elements.begin() + index);
  });
}

void JsonDocument::RemoveElement(JsonPath path) {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    const auto steps = PathSteps(path, Join::DotUnlessBracket);
    if (!steps || steps->empty() || !steps->back().isIndex) return;
    // Resolving one step fewer gives the container: for "a.b[2]" that is "b". No index is passed,
    // since a change follows.
    const Resolved parent = Resolve(Tree(*state_), *steps, steps->size() - 1);
    if (parent.lookup != Lookup::Found || !parent.node->is_array()) return;
    auto& elements = parent.node->get_ref<Json::array_t&>();
    // Compared at full 64-bit width before the cast below, so an oversized index is turned away
    // instead of wrapping.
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
    // An index step on an object names a member, so "a[7]" deletes member "7" of object "a".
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
    // The remaining types leave the root as it is.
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
    // Raw text that does not parse leaves the document unchanged. No FitsAt is needed, as nothing
    // lies above the root and ParseText already refuses text nested too deeply.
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
      // Null counts as absent, which also covers the hole Remove leaves in an array.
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
      // Names come in the order the members were added, because the tree is an ordered_json; an
      // array answers "0", "1" and so on.
      for (const auto& member : at.node->get_ref<const Json::object_t&>())
        keys.push_back(ToSystemText(member.first));
    } else if (at.node->is_array()) {
      for (std::size_t i = 0; i < at.node->size(); ++i) keys.push_back(std::to_string(i));
    }
    return keys;
  });
}

// In {"a":1}, "b" is Missing but "b.c" is Other, since its parent is not there. "[0]" is refused
// as a path and answers Other as well.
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

// Empties the shared state itself, so copies become empty too, whereas Initialise gives this
// object a new state and leaves the copies alone.
void JsonDocument::Clear() {
  Quietly([&] {
    if (!state_) return;
    state_->memberIndex.clear();
    ReplacedRoot(*state_) = Json::object();
  });
}

}  // namespace bv
