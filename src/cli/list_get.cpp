/*
 * Gets the entries of a list one after another, and prepares the date selection and the request
 * pacer that such runs use. RunListGet reads the list and hands each entry to GetEntry, which
 * settles each part from the history or through GetItem and adds the outcome to the tally. The
 * context carries the pacer and the count of ended items across lists. SelectionOf reports no bad
 * date itself, so ParseListDates has to accept the texts first. A stop, or an outcome that ends
 * the run, travels back as false and leaves the later entries untouched.
 */
#include "cli/list_get.h"

#include <algorithm>
#include <ostream>

#include "cli/get_support.h"
#include "cli/list_output.h"
#include "lookup/item_input.h"
#include "net/code_pages.h"
#include "store/item_key.h"

namespace bv::cli {
namespace {

// ASCII digits only: "80" passes, while "", "-1" and "1080P" do not. Together with the length
// limit in SavedWithoutAsking this keeps std::stoi from throwing.
bool IsDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An entry whose every part the history already holds in the asked quality needs
// no request at all; that can be known only when the quality is a number and the
// list says how many parts there are.
std::optional<Text> SavedWithoutAsking(const ListEntry& entry, int part, const GetOptions& options,
                                       GetContext& context) {
  if (!context.skipSaved || !options.quality || !IsDigits(*options.quality)) return std::nullopt;
  // Six digits, at most 999999, fit an int; a longer number could make std::stoi throw
  // out_of_range.
  if (options.quality->size() > 6) return std::nullopt;
  Text key;
  // An episode id goes before the video id, and its key takes no part number. A video whose part
  // count is unknown gets no key, so its parts all go through GetItem, even after the first lookup
  // has told the count.
  if (!entry.epId.empty())
    key = MakeItemKey(ItemKind::Episode, entry.epId);
  else if (!entry.bvid.empty() && entry.parts >= 1)
    key = MakeItemKey(ItemKind::Video, entry.bvid, part);
  if (key.empty()) return std::nullopt;
  return SavedBefore(context, key, std::stoi(*options.quality));
}

ItemOutcome SkippedBefore(const std::string& item, const Text& path, const GetOptions& options,
                          Streams streams) {
  if (!options.quiet) streams.err << "skipped " << AnsiToUtf8(path) << ": saved before\n";
  ItemOutcome outcome;
  outcome.kind = ItemOutcome::Kind::Skipped;
  outcome.item = item;
  outcome.detail = "saved before (history)";
  outcome.status = ExitStatus::Done;
  return outcome;
}

// Every part of one entry; false when the run is to end (a stop, or the site's
// risk control through every wait).
bool GetEntry(const ListEntry& entry, const GetOptions& options, const Settings& settings,
              Streams streams, ProgressStyle style, std::stop_token stop, GetContext& context,
              GetTally& tally) {
  const std::string input = EntryItemInput(entry);
  int parts = entry.parts;  // 0: the list did not say; the lookup of part 1 will
  // Runs once while the count is unknown. With parts 0 and a first lookup that finds 3, the items
  // are the bare input, then "p=2" and "p=3"; a list that says 3 from the start begins with "p=1".
  for (int part = 1; part <= std::max(parts, 1); ++part) {
    if (stop.stop_requested()) return false;
    const std::string item = parts <= 1 ? input : input + " p=" + std::to_string(part);
    ItemOutcome outcome;
    if (const std::optional<Text> saved = SavedWithoutAsking(entry, part, options, context))
      outcome = SkippedBefore(item, *saved, options, streams);
    else
      outcome = GetItem(item, options, settings, streams, style, stop, context);
    // A failed first part leaves the count at 0, which ends the loop after that one try.
    if (parts == 0 && outcome.kind != ItemOutcome::Kind::Failed) parts = outcome.partCount;
    // Worked out before the outcome is moved into the tally, since it may not be read afterwards.
    const bool goOn = outcome.kind != ItemOutcome::Kind::Stopped && !outcome.endsRun;
    tally.Add(std::move(outcome));
    if (context.hooks && context.hooks->itemEnded) context.hooks->itemEnded(++context.itemsEnded);
    if (!goOn) return false;
  }
  return true;
}

}  // namespace

// Only whether each text parses matters here; the value is dropped and SelectionOf parses it
// again. An empty text means no bound, and the first bad one ends the check.
bool ParseListDates(const BatchOptions& options, Streams streams) {
  for (const auto& [name, text] :
       {std::pair{"--since", &options.since}, {"--until", &options.until}})
    if (!text->empty() && !ParseListDate(*text, false)) {
      streams.err << "bvsave-cli: " << name << " takes a date as YYYY-MM-DD: " << *text << '\n';
      return false;
    }
  return true;
}

// A bound whose text is empty stays as ListSelection sets it up.
ListSelection SelectionOf(const BatchOptions& options) {
  ListSelection selection;
  selection.limit = options.limit;
  if (!options.since.empty()) selection.since = ParseListDate(options.since, false);
  if (!options.until.empty()) selection.until = ParseListDate(options.until, true);
  return selection;
}

// A single argument is a batch too when it can stand for several items: a list, a collection, all
// parts or all episodes.
bool IsBatch(const std::vector<GetArgument>& arguments, const GetOptions& options) {
  return arguments.size() > 1 || options.expansion.allParts || options.expansion.allEpisodes ||
         std::any_of(arguments.begin(), arguments.end(),
                     [](const GetArgument& a) { return a.list || a.collectionOf; });
}

std::unique_ptr<SitePacer> MakeRunPacer(const Settings& settings, const GetOptions& options,
                                        Streams streams) {
  PacingPolicy policy = PacingFromSettings(settings);
  policy.waitOnRefusal = !options.batch.noWait;
  auto pacer = std::make_unique<SitePacer>(std::move(policy));
  // Said even when quiet: it is why nothing seems to happen for minutes.
  pacer->OnPause([&err = streams.err](const RiskPause& pause) {
    err << "bvsave-cli: " << DescribePause(pause) << std::endl;
  });
  return pacer;
}

void RunListGet(const GetArgument& argument, const GetOptions& options, const Settings& settings,
                Streams streams, ProgressStyle style, std::stop_token stop, GetContext& context,
                GetTally& tally) {
  // Reading the list goes through the same pacer as the items, so context.pacer must be set before
  // this call.
  ListClient client(settings.apiOrigin, settings.sessionCookie, *context.pacer, stop);
  const Result<ListContents> contents =
      ReadArgumentList(argument, SelectionOf(options.batch), client);
  if (stop.stop_requested()) return;
  if (!contents) {
    streams.err << argument.text << ": " << contents.error().message << '\n';
    tally.ArgumentFailed(argument.text, contents.error().message, StatusOfFailure(contents.error()),
                         contents.error().kind == FailureKind::RiskControl);
    return;
  }
  if (!options.quiet) PrintListHeader(streams.err, *contents);
  // Counted before the first download, so they are in the tally even if the run ends early.
  for (const SkippedEntry& skipped : contents->skipped)
    tally.LeftOut(EntryLabel(skipped.id, skipped.title), skipped.reason);
  for (std::size_t i = 0; i < contents->entries.size(); ++i) {
    if (!GetEntry(contents->entries[i], options, settings, streams, style, stop, context, tally)) {
      // The entry that ended the run has its outcome in the tally already, hence the minus one:
      // ending at index 3 of 10 leaves 6 not tried. After a stop by the user nothing is added
      // here.
      if (!stop.stop_requested()) tally.NotTried(contents->entries.size() - i - 1);
      return;
    }
  }
}

}  // namespace bv::cli
