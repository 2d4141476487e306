// Page state extraction over whole pages from the network, with both start
// markers, and the split it is built on.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/page_state.h"
#include "net/text.h"

using namespace bv;

namespace {

void CheckStates(std::string_view page, std::string_view marker) {
  const std::vector<Text> states = ExtractPageState(page, marker);
  FUZZ_CHECK(!states.empty());
  for (const Text& state : states) {
    FUZZ_CHECK(state.empty() || page.find(state) != std::string_view::npos);
    FUZZ_CHECK(!ContainsText(state, "</script>"));
  }
  // Without both markers the page has a single, empty state text.
  if (page.find(marker) == std::string_view::npos ||
      page.find(StateEndMarker) == std::string_view::npos) {
    FUZZ_CHECK(states.size() == 1 && states[0].empty());
  }
}

void CheckSplit(std::string_view text, std::string_view separator, int limit) {
  const std::vector<Text> pieces = SplitNonEmpty(text, separator, limit);
  Text joined;
  for (const Text& piece : pieces) {
    FUZZ_CHECK(!piece.empty());
    FUZZ_CHECK(text.find(piece) != std::string_view::npos);
    joined += piece;
  }
  if (limit > 0) {
    FUZZ_CHECK(pieces.size() <= static_cast<std::size_t>(limit));
  } else {
    // The pieces are the text without its separators.
    FUZZ_CHECK(joined == ReplaceAll(text, separator.empty() ? "," : separator, ""));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page = bv::fuzz::AsView(data, size);
  CheckStates(page, VideoPageMarker);
  CheckStates(page, EpisodePageMarker);
  CheckSplit(page, "window.", 0);
  CheckSplit(page, "", 0);
  CheckSplit(page, "</script>", size == 0 ? 0 : data[0] % 4);
  return 0;
}
