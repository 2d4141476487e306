// TextBetween with markers and start positions taken from the input, against the
// plain reference search.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/page_state.h"
#include "net/system_texts.h"
#include "reference_search.h"

using namespace bv;
using bv::fuzz::Boundaries;
using bv::fuzz::ReferenceFind;

// Fields: text, left marker, right marker, start (decimal, may be negative), "i"
// for a case-insensitive search.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = bv::fuzz::SplitFields(bv::fuzz::AsView(data, size), 5);
  const std::string_view text = fields[0];
  long start = 1;
  std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), start);
  const bool ignoreCase = fields[4] == "i";

  const Text between = TextBetween(text, fields[1], fields[2], start, ignoreCase);
  FUZZ_CHECK(between.size() <= text.size());
  FUZZ_CHECK(between.empty() || text.find(between) != std::string_view::npos);
  if (!bv::fuzz::HasNul(text)) FUZZ_CHECK(!bv::fuzz::HasNul(between));

  const Text left = ReplaceAll(fields[1], Texts().quoteMarker, "\"");
  const Text right = ReplaceAll(fields[2], Texts().quoteMarker, "\"");
  if (!ignoreCase && !between.empty())
    FUZZ_CHECK(text.find(left + between + right) != std::string_view::npos);

  // The reference: the first left marker at a boundary from the start position, then
  // the first right marker after it. A left marker that ends in half a character
  // leaves the right search inside one; the reference does not go there.
  const std::vector<bool> boundary = Boundaries(text);
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from > text.size()) {
    FUZZ_CHECK(between.empty());
    return 0;
  }
  std::size_t first = from;
  while (!boundary[first]) ++first;
  const std::size_t leftAt = ReferenceFind(text, boundary, left, first, ignoreCase);
  if (leftAt == kNotFound) {
    FUZZ_CHECK(between.empty());
    return 0;
  }
  const std::size_t begin = leftAt + left.size();
  if (!boundary[begin]) return 0;
  const std::size_t rightAt = ReferenceFind(text, boundary, right, begin, ignoreCase);
  FUZZ_CHECK(between ==
             (rightAt == kNotFound ? Text() : Text(text.substr(begin, rightAt - begin))));
  return 0;
}
