// JsonDocument over JSON texts from the network (API answers, page states) and
// over paths taken from the input, with every kind of query.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "json/json_document.h"

using namespace bv;
using bv::fuzz::HasNul;

namespace {

// Paths of the shapes the program asks for, and a few that no caller writes.
constexpr std::string_view kPaths[] = {
    "",
    "code",
    "data",
    "data.accept_quality",
    "data.accept_quality[3]",
    "data.accept_description[0]",
    "data.dash.video",
    "data.dash.video[0].baseUrl",
    "data.dash.video[1].SegmentBase.Initialization",
    "data.dash.audio[0].base_url",
    "data.durl[0].url",
    "videoData.cid",
    "videoData.pages[0].part",
    "epInfo.titleFormat",
    "mediaInfo.evaluate",
    "[0]",
    "[1].a",
    "a[1][2]",
    "a.b.c.d.e",
    "length",
    "a[99999999999999999999]",
    "a[-1]",
    "a..b",
    "a[0",
};
constexpr std::size_t kPathCount = std::size(kPaths);

void CheckPath(const JsonDocument& document, std::string_view path) {
  const Text text = document.GetText(path);
  const Text json = document.GetText(path, true);
  const JsonType type = document.TypeOf(path);
  const double number = document.GetNumber(path);
  const int count = document.Count(path);
  const bool exists = document.Exists(path);
  const std::vector<Text> keys = document.Keys(path);
  FUZZ_CHECK(!HasNul(text) && !HasNul(json) && !HasNul(document.GetJson(path)));
  for (const Text& key : keys) FUZZ_CHECK(!HasNul(key));

  // The JSON text of a value reads back as the same value.
  const JsonDocument copy = document.GetObject(path);
  if (!json.empty()) FUZZ_CHECK(copy.ToText() == json);

  // Where all operations join the path to the root alike, their answers agree.
  const bool plainPath = !path.empty() && path[0] != '[';
  if (plainPath) {
    FUZZ_CHECK(exists == (type != JsonType::Missing && type != JsonType::Other));
    if (type == JsonType::Number) FUZZ_CHECK(text == FormatNumber(number));
    if (type == JsonType::Missing) FUZZ_CHECK(text.empty());
    if (type == JsonType::Other) FUZZ_CHECK(text.empty() && json.empty() && count == 0);
    if (type == JsonType::String) FUZZ_CHECK(json.size() >= 2 && json.front() == '"');
  }
  if (plainPath && type == JsonType::Array) {
    FUZZ_CHECK(static_cast<std::size_t>(count) == keys.size());
    if (count > 0) {
      const std::string last = std::string(path) + "[" + std::to_string(count - 1) + "]";
      FUZZ_CHECK(document.GetItemText(count - 1, path, true) == document.GetText(last, true));
      FUZZ_CHECK(document.GetItemText(count - 1, path) == document.GetText(last));
    }
    FUZZ_CHECK(document.GetItemText(count, path).empty());
  }
  // TypeOf writes "." before a leading "[" (no such path exists), the others do not.
  if (path.empty() || plainPath) {
    if (type != JsonType::Array && type != JsonType::Object) FUZZ_CHECK(keys.empty());
  }
  FUZZ_CHECK(document.GetItemText(-1, path).empty());
}

void CheckSameAnswers(const JsonDocument& one, const JsonDocument& other, std::string_view path) {
  FUZZ_CHECK(one.GetText(path) == other.GetText(path));
  FUZZ_CHECK(one.GetText(path, true) == other.GetText(path, true));
  FUZZ_CHECK(one.TypeOf(path) == other.TypeOf(path));
  FUZZ_CHECK(one.Count(path) == other.Count(path));
  FUZZ_CHECK(one.Keys(path) == other.Keys(path));
}

}  // namespace

// Fields: the JSON text, then a path of the input's own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = bv::fuzz::SplitFields(bv::fuzz::AsView(data, size), 2);
  JsonDocument document;
  const bool parsed = document.Parse(fields[0]);
  if (!parsed) {
    FUZZ_CHECK(document.GetText("code").empty());
    FUZZ_CHECK(document.Count() == 0);
    FUZZ_CHECK(document.TypeOf() == JsonType::Missing);
  }
  FUZZ_CHECK(!HasNul(document.ToText()));

  // Four of the fixed paths per input (each query converts its path and answer, which
  // is slow under the sanitizers); the input's size picks which, so all get their turn.
  for (std::size_t i = 0; i < 4; ++i) CheckPath(document, kPaths[(size + i) % kPathCount]);
  const std::string_view path = fields[1];
  CheckPath(document, path);
  CheckPath(document, "[0]" + std::string(path));
  CheckPath(document, "data." + std::string(path));

  // A second parse forgets the first; a copy made before keeps the old document.
  JsonDocument before = document;
  const Text text = before.ToText();
  document.Parse(path);
  FUZZ_CHECK(before.ToText() == text);

  // Changes at the input's path keep the document whole, and its answers are those
  // of the text it writes. (A U+2400 in the data would come out as a backslash and
  // read back as something else.)
  before.SetText(path, "a\xd6\xd0");
  before.Push(path, path, true);
  before.SetExpression(path, path);
  before.RemoveElement(path);
  before.Remove(path);
  const Text after = before.ToText();
  FUZZ_CHECK(!HasNul(after));
  if (fields[0].find("2400") != std::string_view::npos || path.find("2400") != path.npos) return 0;
  JsonDocument reread;
  reread.Parse(after);
  for (std::size_t i = 0; i < 4; ++i)
    CheckSameAnswers(before, reread, kPaths[(size + i) % kPathCount]);
  CheckSameAnswers(before, reread, path);
  CheckSameAnswers(before, reread, "data." + std::string(path));
  return 0;
}
