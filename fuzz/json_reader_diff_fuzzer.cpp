// JsonDocument::Parse (the compact reader) against the general parse of the same
// text (SetRoot of the raw text), asked the same questions at every path the text
// holds: both must answer alike, before and after a change makes the compact form
// give way to the general tree.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "json/json_document.h"

using namespace bv;

namespace {

constexpr std::size_t kMaxPaths = 200;

// Paths no text is sure to hold, and shapes callers write.
constexpr std::string_view kExtraPaths[] = {
    "", "length", "[0]", "[1].a", "0", "a", "a.b", "a[0]", "a[99999999999999999999]", "x..y",
};

// The general parse, told apart from a failure by the root it replaces: a failed
// parse leaves each of two different placeholders in place.
bool GeneralParse(std::string_view text, JsonDocument& out) {
  bool kept = true;
  for (std::string_view placeholder : {"placeholder one", "placeholder two"}) {
    out.SetRoot(placeholder);
    const Text before = out.ToText();
    out.SetRoot(text, true);
    kept = kept && out.ToText() == before;
  }
  return !kept;
}

// Every addressable path of the document, depth first, up to kMaxPaths.
void CollectPaths(const JsonDocument& document, const std::string& path,
                  std::vector<std::string>& paths) {
  if (paths.size() >= kMaxPaths) return;
  paths.push_back(path);
  // (TypeOf takes no path that starts with "[", so the answers of Keys and
  // ArrayCount tell containers apart.)
  const std::vector<Text> keys = document.Keys(path);
  const bool array = document.ArrayCount(path) > 0;
  for (std::size_t i = 0; i < keys.size() && paths.size() < kMaxPaths; ++i) {
    if (array)
      CollectPaths(document, path + "[" + std::to_string(i) + "]", paths);
    else
      CollectPaths(document, path.empty() ? keys[i] : path + "." + keys[i], paths);
  }
}

// The answers that the compact form gives without building the general tree.
struct ReadAnswers {
  Text text;
  double number = 0;
  int count = 0;
  int arrayCount = 0;
  bool exists = false;
  JsonType type = JsonType::Other;
  Text item;

  bool operator==(const ReadAnswers& other) const {
    // Compared bit for bit: the sign of a zero shows in what is written from it.
    return text == other.text && std::signbit(number) == std::signbit(other.number) &&
           (number == other.number || (number != number && other.number != other.number)) &&
           count == other.count && arrayCount == other.arrayCount && exists == other.exists &&
           type == other.type && item == other.item;
  }
};

ReadAnswers Read(const JsonDocument& document, std::string_view path) {
  return {document.GetText(path),       document.GetNumber(path), document.Count(path),
          document.ArrayCount(path, 3), document.Exists(path),    document.TypeOf(path),
          document.GetItemText(1, path)};
}

// The answers that write JSON text or list names.
struct WriteAnswers {
  Text json;
  Text plainJson;
  std::vector<Text> keys;
  Text objectText;

  bool operator==(const WriteAnswers&) const = default;
};

WriteAnswers Write(const JsonDocument& document, std::string_view path) {
  return {document.GetText(path, true), document.GetJson(path), document.Keys(path),
          document.GetObject(path).ToText()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsView(data, size);
  JsonDocument general;
  const bool parsed = GeneralParse(text, general);

  JsonDocument compact;
  const JsonDocument sharing = compact;  // shares whatever Parse makes
  const bool ok = compact.Parse(text);
  FUZZ_CHECK(ok == (parsed && general.TypeOf() != JsonType::Missing));
  if (!ok) return 0;

  std::vector<std::string> paths;
  CollectPaths(general, "", paths);
  for (std::string_view extra : kExtraPaths) paths.emplace_back(extra);

  const auto compare = [&] {
    for (const std::string& path : paths) {
      FUZZ_CHECK(Read(compact, path) == Read(general, path));
      FUZZ_CHECK(Write(compact, path) == Write(general, path));
    }
    FUZZ_CHECK(compact.ToText() == general.ToText());
  };
  // Every answer while the document is compact...
  compare();
  // A copy made before Parse is a document of its own: it still has the empty root.
  FUZZ_CHECK(sharing.ToText() == "{}");
  // ...and again after a change, which the compact form gives way to the general
  // tree for, made through a copy that shares the document.
  JsonDocument changed = compact.EngineObject();
  changed.SetText("added", "value");
  general.SetText("added", "value");
  compare();
  return 0;
}
