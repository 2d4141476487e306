// Header and cookie texts as a response delivers them: the header text of an
// answer, its Set-Cookie lines, and the merge of the cookies it sets into a jar.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "net/header_texts.h"

namespace {

using namespace bv;
using bv::fuzz::HasNul;

bool HasLeadByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return IsLeadByte(static_cast<unsigned char>(c)); });
}

bool Contains(const std::vector<Text>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The items of a cookie text as the merge reads them: ASCII spaces off both ends,
// a trailing ";" taken for a separator.
std::vector<Text> CookieItems(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Text prepared(text);
  if (prepared.ends_with(';')) prepared.push_back(' ');
  return SplitText(prepared, "; ");
}

void CheckMerge(std::string_view olderText, std::string_view newerText) {
  Text older(olderText);
  const Text merged = MergeCookies(older, newerText);
  FUZZ_CHECK(older == merged);
  if (HasNul(olderText) || HasNul(newerText)) return;
  FUZZ_CHECK(!HasNul(merged));
  // Items only split back as they were joined when no double-byte character (which
  // could take a separator's ";" as its second byte) is involved.
  if (HasLeadByte(olderText) || HasLeadByte(newerText)) return;

  const std::vector<Text> olderItems = CookieItems(olderText);
  const std::vector<Text> newerItems = CookieItems(newerText);
  const std::vector<Text> items = SplitText(merged, "; ");
  for (std::size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(!items[i].ends_with("=deleted"));
    FUZZ_CHECK(Contains(olderItems, items[i]) || Contains(newerItems, items[i]));
    FUZZ_CHECK(std::find(items.begin() + i + 1, items.end(), items[i]) == items.end());
  }
  // Every pair the response set is in the jar; a name the response only deleted is
  // gone from it.
  for (const Text& item : newerItems) {
    if (!item.empty() && !item.ends_with("=deleted")) FUZZ_CHECK(Contains(items, item));
    const Text name = CookiePairName(item);
    const bool onlyDeleted = std::all_of(newerItems.begin(), newerItems.end(), [&](const Text& x) {
      return CookiePairName(x) != name || x.ends_with("=deleted");
    });
    if (!onlyDeleted) continue;
    for (const Text& kept : items) FUZZ_CHECK(CookiePairName(kept) != name);
  }
}

void CheckNormalize(std::string_view headerText) {
  const Text normalized = NormalizeHeaderNames(headerText);
  FUZZ_CHECK(normalized.size() <= headerText.size());
  FUZZ_CHECK(!StartsWith(normalized, "\r\n") && !EndsWith(normalized, "\r\n"));
  for (const Text& line : SplitText(normalized, "\r\n")) FUZZ_CHECK(ContainsText(line, ":"));
  FUZZ_CHECK(NormalizeHeaderNames(normalized) == normalized);
  if (!HasNul(headerText)) FUZZ_CHECK(!HasNul(normalized));
}

// The client builds header texts from the lines libcurl cuts at LF: an LF occurs
// only as part of the CR LF that ends a line.
bool LineFeedsEndLines(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

void CheckResponseCookies(std::string_view headerText) {
  const Text cookies = CollectResponseCookies(headerText);
  // No line break gets into the jar, which goes back out as a request header.
  if (LineFeedsEndLines(headerText)) FUZZ_CHECK(!ContainsText(cookies, "\r\n"));
  if (!HasNul(headerText)) FUZZ_CHECK(!HasNul(cookies));
  // What the jar gets from a response is a cookie text the merge can take.
  Text jar = "SESSDATA=x";
  MergeCookies(jar, cookies);
}

// The value reader agrees with itself and hands out a value without the blanks
// around it and (where lines end in CR LF) without a line break.
void CheckHeaderValues(std::string_view headerText) {
  for (const std::string_view name : {"Content-Range", "set-cookie", "LOCATION"}) {
    const std::optional<Text> first = ResponseHeaderValue(headerText, name);
    const std::vector<Text> all = ResponseHeaderValues(headerText, name);
    FUZZ_CHECK(first.has_value() == !all.empty());
    if (!first) continue;
    FUZZ_CHECK(*first == all.front());
    for (const Text& value : all) {
      FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.front() != '\t'));
      FUZZ_CHECK(value.empty() || (value.back() != ' ' && value.back() != '\t'));
      if (LineFeedsEndLines(headerText)) FUZZ_CHECK(!ContainsText(value, "\r\n"));
    }
  }
}

}  // namespace

// Fields: the older cookie text, the newer one. The whole input also serves as a
// response header text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const auto fields = bv::fuzz::SplitFields(input, 2);
  CheckMerge(fields[0], fields[1]);
  CheckNormalize(input);
  CheckResponseCookies(input);
  CheckHeaderValues(input);
  for (const Text& line : SplitText(input, "\r\n")) {
    const Text name = HeaderLineName(line);
    const Text value = HeaderLineValue(line);
    FUZZ_CHECK(name.size() + value.size() < line.size() || (name.empty() && value.empty()));
  }
  return 0;
}
