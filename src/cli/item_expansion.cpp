/*
 * Turns one argument of get into the items it stands for, asking the site only when all parts or
 * all episodes are wanted. The results are again input strings, to be read like typed ones. On
 * failure the items are empty and the failure text says why; otherwise that text is empty. Input
 * is converted for the lookup code, and its messages are converted back and made printable.
 */
#include "cli/item_expansion.h"

#include <algorithm>

#include "cli/terminal_text.h"
#include "lookup/item_input.h"
#include "lookup/item_lookup.h"
#include "lookup/site_api.h"
#include "net/code_pages.h"
#include "site/item_reference.h"

namespace bv::cli {
namespace {

// No series has more; a forged list must not start thousands of jobs.
constexpr std::size_t kMostEpisodes = 2000;

// "BV1ab" with part 3 becomes "BV1ab p=3".
std::string WithPart(const std::string& input, int part) {
  // The input reading takes "p=N" after an id or an address.
  return input + " p=" + std::to_string(part);
}

Expansion AllParts(const std::string& input, IdKind kind, const Settings& settings,
                   std::stop_token stop) {
  const ItemLookup looked = LookUpItem({kind, Utf8ToAnsi(input)}, settings, stop);
  if (!looked.item) return {{}, PrintableText(AnsiToUtf8(looked.item.error().message))};
  const FoundItem& lookup = *looked.item;
  // With nothing to split, the input goes back unchanged, without a part number.
  if (lookup.kind != IdKind::Video || lookup.partCount <= 1) return {{input}, {}};
  Expansion expansion;
  // Parts count from 1 and the last is included: a partCount of 3 gives p=1, p=2 and p=3.
  for (int part = 1; part <= lookup.partCount; ++part)
    expansion.items.push_back(WithPart(input, part));
  return expansion;
}

Expansion AllEpisodes(const std::string& input, const Settings& settings, std::stop_token stop) {
  const ItemInput read = RecogniseInput(Utf8ToAnsi(input), IdKind::Episode);
  const bool season = read.form == InputForm::SeasonId;
  // The digits are checked because all_of is true for an empty id and other text could also be
  // read with the episode kind.
  const bool episode =
      read.kind == IdKind::Episode && !read.id.empty() &&
      std::all_of(read.id.begin(), read.id.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!season && !episode) return {{}, "not an episode or a season"};
  ApiClient client;
  client.apiOrigin = settings.apiOrigin;
  // The copied token shares its state with the caller's, so a stop requested during the fetch is
  // seen.
  client.abortRequested = [stop] { return stop.stop_requested(); };
  // Only one of the two ids is filled: the episode's first, the season's second.
  const Result<ApiDocument> answer =
      FetchSeason(client, season ? "" : read.id, season ? read.id : "");
  if (!answer) {
    const Failure& failure = answer.error();
    return {{}, PrintableText(AnsiToUtf8(FailureText(ApiFailureOf(failure), failure.message)))};
  }
  Expansion expansion;
  // Real answers may name an episode's id "id" only.
  const auto episodes = ReadSeasonEpisodes(answer->body, kMostEpisodes);
  // An answer that cannot be read adds nothing and so ends in the same failure as an empty list.
  if (episodes)
    for (const SeasonEpisode& episode : *episodes)
      expansion.items.push_back("ep" + episode.reference.epId.Text());
  if (expansion.items.empty()) expansion.failure = "the series lists no episodes";
  return expansion;
}

}  // namespace

// The options are tried in this order and the first one set wins: all episodes over all parts, and
// all parts over a single part.
Expansion ExpandItem(const std::string& input, IdKind kind, const ExpansionOptions& options,
                     const Settings& settings, std::stop_token stop) {
  if (options.allEpisodes) return AllEpisodes(input, settings, stop);
  if (options.allParts) return AllParts(input, kind, settings, stop);
  if (options.part) return {{WithPart(input, *options.part)}, {}};
  return {{input}, {}};
}

}  // namespace bv::cli
