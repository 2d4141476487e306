#include "lookup/page_state.h"

#include "net/system_texts.h"

namespace bv {

// One line of 338 characters: the tail of the redirect script and of the report
// configuration, up to the opening tag of the script element that holds the state.
// clang-format off
const std::string_view VideoPageMarker =
    "window.location.origin.replace(\"www\",\"m\")+\"/video/\"+window.location.href.match(/(av[0-9]+)|bv1\\w+/g)[0]+window.location.search;window.location.href=e}}(),window.spmReportData={},window.reportConfig={sample:1,scrollTracker:!0,msgObjects:\"spmReportData\",errorTracker:!0,hasAbtest:!0,abtestPlatform:4}</script><script type=\"text/javascript\">";
// clang-format on

namespace {

// "#引号" stands for a double quote, which some callers cannot write in a marker.
Text ResolveQuotes(std::string_view marker) {
  return ReplaceAll(marker, Texts().quoteMarker, "\"");
}

}  // namespace

Text TextBetween(std::string_view text, std::string_view left, std::string_view right, long start,
                 bool ignoreCase) {
  const Text leftMarker = ResolveQuotes(left);
  const Text rightMarker = ResolveQuotes(right);
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from > text.size()) return {};
  // A start inside a double-byte character begins at the next whole character.
  const std::size_t leftAt = FindText(text, leftMarker, NextBoundary(text, from), ignoreCase);
  if (leftAt == kNotFound) return {};
  const std::size_t begin = leftAt + leftMarker.size();
  const std::size_t rightAt =
      FindText(text, rightMarker, NextBoundary(text, begin, leftAt), ignoreCase);
  if (rightAt == kNotFound) return {};
  return Text(text.substr(begin, rightAt - begin));
}

std::vector<Text> SplitNonEmpty(std::string_view text, std::string_view separator, int limit) {
  if (separator.empty()) separator = ",";
  std::vector<Text> pieces;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    if (limit > 0 && pieces.size() >= static_cast<std::size_t>(limit)) break;
    const std::size_t hit = FindText(text, separator, pos);
    const std::size_t end = hit == kNotFound ? text.size() : hit;
    if (end > pos) pieces.emplace_back(text.substr(pos, end - pos));
    if (hit == kNotFound) break;
    // Walking on from the match keeps the whole split linear in the text.
    pos = NextBoundary(text, hit + separator.size(), hit);
  }
  return pieces;
}

std::vector<Text> ExtractPageState(std::string_view page, std::string_view startMarker) {
  // The end marker cuts the last state short; the appended tag closes it again.
  const Text core = TextBetween(page, startMarker, StateEndMarker) + "</script>";
  std::vector<Text> states;
  for (const Text& piece : SplitNonEmpty(core, "window."))
    states.push_back(TextBetween(piece, "=", "</script>"));
  return states;
}

}  // namespace bv
