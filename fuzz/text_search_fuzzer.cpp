// The search helper every system-text search goes through, against a plain
// reference search over arbitrary texts, needles and start positions.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "net/text.h"
#include "reference_search.h"

using namespace bv;
using bv::fuzz::Boundaries;
using bv::fuzz::EndsInHalfCharacter;
using bv::fuzz::ReferenceFind;

// Fields: text, needle, start offset (decimal), "i" for a case-insensitive search.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = bv::fuzz::SplitFields(bv::fuzz::AsView(data, size), 4);
  const std::string_view text = fields[0];
  const std::string_view needle = fields[1];
  std::size_t offset = 0;
  std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), offset);
  const bool ignoreCase = fields[3] == "i";
  const std::vector<bool> boundary = Boundaries(text);

  if (offset <= text.size()) {
    const std::size_t from = NextBoundary(text, offset);
    FUZZ_CHECK(from >= offset && from <= text.size() && boundary[from]);
    FUZZ_CHECK(from - offset <= 1);
    const std::size_t hit = FindText(text, needle, from, ignoreCase);
    FUZZ_CHECK(hit == ReferenceFind(text, boundary, needle, from, ignoreCase));
  } else {
    FUZZ_CHECK(FindText(text, needle, offset, ignoreCase) == kNotFound);
  }

  FUZZ_CHECK(EndsWith(text, needle) ==
             (text.ends_with(needle) && boundary[text.size() - needle.size()]));
  if (needle.empty()) return 0;

  // Cutting at the needle and joining again loses at most a separator at the end.
  const std::vector<Text> pieces = SplitText(text, needle);
  Text joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.append(needle);
    joined.append(pieces[i]);
  }
  FUZZ_CHECK(joined == text || joined + Text(needle) == text);
  FUZZ_CHECK(pieces.empty() == text.empty());

  FUZZ_CHECK(ReplaceAll(text, needle, needle, ignoreCase).size() == text.size());
  FUZZ_CHECK(ReplaceAll(text, needle, needle) == text);

  // A needle that ends in half a character leaves the search in the middle of one
  // after a match; the helpers do not define where the next search starts then, and
  // the program has no such needles.
  if (EndsInHalfCharacter(needle)) return 0;
  const Text removed = ReplaceAll(text, needle, "");
  std::size_t expectedSize = text.size();
  for (std::size_t pos = 0; (pos = ReferenceFind(text, boundary, needle, pos, false)) != kNotFound;
       pos += needle.size())
    expectedSize -= needle.size();
  FUZZ_CHECK(removed.size() == expectedSize);
  return 0;
}
