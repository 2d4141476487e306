/*
 * Carries out the info, get and av2bv commands of the command line. Arguments are all parsed
 * before the first request, so one bad argument ends the command as a usage error. After that info
 * looks up and prints item by item, while get expands each argument into items and sends them
 * through GetItem, which looks up, picks a quality, asks the history and runs the job. One
 * GetContext carries history, pacer and hooks across a get run, and a tally turns the outcomes
 * into the exit status. A stop request is checked after each lookup, before its result is used.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/get_item.h"
#include "cli/get_support.h"
#include "cli/item_expansion.h"
#include "cli/item_info.h"
#include "cli/list_get.h"
#include "cli/terminal_observer.h"
#include "cli/terminal_text.h"
#include "download/extras_requests.h"
#include "download/job_flow.h"
#include "download/start_up_sweep.h"
#include "idconv/av_to_bv.h"
#include "lookup/item_input.h"
#include "lookup/item_lookup.h"
#include "lookup/list_input.h"
#include "net/code_pages.h"
#include "net/text.h"
#include "request/job_request.h"
#include "site/play_url.h"

namespace bv::cli {
namespace {

// An item as the lookup takes it: the text as given, with the kind a bare id is
// read as (digits: an episode number, else a BV id without its prefix). None for
// text that names no item.
struct ItemArgument {
  IdKind kind = IdKind::Video;
  Text identifier;
};

// Digits alone are guessed to be an episode and anything else a video, so "12345" starts as
// Episode and "1xx411c7" as Video; RecogniseInput may then settle on another kind. The identifier
// returned is the whole text as given, not a part cut out of it.
std::optional<ItemArgument> ParseItemArgument(const std::string& input) {
  const Text text = Utf8ToAnsi(input);
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  const IdKind guess = digits ? IdKind::Episode : IdKind::Video;
  const ItemInput read = RecogniseInput(text, guess);
  // What the lookup would send as typed must at least look like an id.
  if (read.form == InputForm::AsTyped && !std::all_of(text.begin(), text.end(), [](char c) {
        // The cast matters: bytes of Chinese text can be negative as char, which isalnum does not
        // accept.
        return std::isalnum(static_cast<unsigned char>(c));
      }))
    return std::nullopt;
  // An empty text passes the check above, since all_of is true for no characters, so it needs its
  // own refusal.
  if (text.empty()) return std::nullopt;
  return ItemArgument{read.kind, text};
}

// Every item read, or the usage error for the first that is none.
std::optional<std::vector<ItemArgument>> ParseItems(const std::vector<std::string>& inputs,
                                                    Streams streams) {
  // Keeps the order of the inputs with one entry for each, which lets RunInfo use one index for
  // both lists.
  std::vector<ItemArgument> items;
  for (const std::string& input : inputs) {
    const std::optional<ItemArgument> item = ParseItemArgument(input);
    if (!item) {
      streams.err << "bvsave-cli: not an id or address: " << input << '\n';
      return std::nullopt;
    }
    items.push_back(*item);
  }
  return items;
}

// Within this namespace the name hides bv::Failure, which is why code below spells out bv::Failure
// when it means the library's type.
struct Failure {
  std::string item;
  std::string reason;
  ExitStatus status;
};

// An interruption outranks any failure. Otherwise, two failures out of two that both carry
// SiteRefused give SiteRefused, while one out of three gives SomeFailed. The list of failures is
// left out for a single item.
ExitStatus Summarise(const std::vector<Failure>& failures, std::size_t items, Streams streams,
                     bool interrupted) {
  if (interrupted) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  if (failures.empty()) return ExitStatus::Done;
  if (items > 1) {
    streams.err << failures.size() << " of " << items << " items failed:\n";
    for (const Failure& failure : failures)
      streams.err << "  " << failure.item << ": " << failure.reason << '\n';
  }
  // One cause for every item tells more than "some failed".
  const bool oneCause = failures.size() == items &&
                        std::all_of(failures.begin(), failures.end(), [&](const Failure& f) {
                          // The list is not empty here, because the early return above took that
                          // case, so front() is valid.
                          return f.status == failures.front().status;
                        });
  return oneCause ? failures.front().status : ExitStatus::SomeFailed;
}

// The arguments of get: list addresses (and with --collection, videos that stand
// for their collection), else items as before. A season ("ss…") stays an item: on
// its own it names the series' first episode, with --all-episodes every episode.
std::optional<std::vector<GetArgument>> ParseGetArguments(const GetOptions& options,
                                                          Streams streams) {
  // Only whether the dates can be read matters at this point; the parsed dates are dropped.
  if (!ParseListDates(options.batch, streams)) return std::nullopt;
  std::vector<GetArgument> arguments;
  for (const std::string& text : options.items) {
    GetArgument argument;
    argument.text = text;
    const std::optional<ListAddress> list = RecogniseListAddress(text);
    // A season address fails this test on purpose and falls through to the item branch.
    if (list && list->kind != ListKind::Season) {
      argument.list = list;
    } else if (const std::optional<ItemArgument> item = ParseItemArgument(text)) {
      argument.kind = item->kind;
      // Set for every plain item when --collection is given; RunGet then sends the argument to
      // RunListGet instead of expanding it.
      argument.collectionOf = options.batch.collection;
    } else {
      streams.err << "bvsave-cli: not an id or address: " << text << '\n';
      return std::nullopt;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

// Kinds without a case of their own, such as Network or RiskControl, end as SomeFailed. This
// serves failed jobs; a failed lookup is given SiteRefused by its caller without coming through
// here.
ExitStatus StatusOf(FailureKind failure) {
  switch (failure) {
    case FailureKind::Site:
      return ExitStatus::SiteRefused;
    case FailureKind::Disk:
      return ExitStatus::DiskError;
    case FailureKind::Stopped:
      return ExitStatus::Interrupted;
    default:
      return ExitStatus::SomeFailed;
  }
}

// The part's subtitle tracks, from the signed player answer for the ids the lookup
// found (an episode's own aid and cid), with the same login cookie.
Result<PlayerExtras> SubtitleList(const FoundItem& result, const Settings& settings,
                                  std::stop_token stop) {
  // The fetch below keeps a pointer to this text, so it has to stay alive until the call has
  // returned.
  Text cookies = ItemCookieText(settings.sessionCookie);
  const SiteFetch fetch{settings, &cookies, [stop] { return stop.stop_requested(); }};
  const ItemReference& reference = result.reference;
  // The reference's own cid comes first; the one in the lookup result fills in when the reference
  // has none.
  return FetchPlayerExtras(fetch, reference.aid.Text(),
                           reference.cid.Empty() ? result.cid : reference.cid.Text());
}

}  // namespace

// A failed lookup still prints its record, so the output has one for each input up to an
// interruption, and the failure is added to the summary afterwards.
ExitStatus RunInfo(const InfoOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop) {
  const auto items = ParseItems(options.items, streams);
  if (!items) return ExitStatus::Usage;
  std::vector<Failure> failures;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const std::string& input = options.items[i];
    const ItemLookup result =
        LookUpItem({(*items)[i].kind, (*items)[i].identifier}, settings, stop);
    // A lookup cut short by the stop may look like a failure, so its result is neither printed nor
    // counted.
    if (stop.stop_requested()) return Summarise(failures, options.items.size(), streams, true);
    nlohmann::ordered_json json = InfoJson(input, result);
    // The subtitle list costs another request and is fetched for JSON output alone.
    if (options.json && result.item) PutSubtitles(json, SubtitleList(*result.item, settings, stop));
    // Checked again because the stop may have come during the subtitle request, and a record with
    // a cut-short list must not be printed.
    if (stop.stop_requested()) return Summarise(failures, options.items.size(), streams, true);
    if (options.json)
      streams.out << json.dump() << '\n';
    else
      PrintInfo(streams.out, json);
    if (!result.item)
      failures.push_back({input, SiteText(result.item.error().message), ExitStatus::SiteRefused});
  }
  return Summarise(failures, options.items.size(), streams, false);
}

namespace {

// The defaults suit a failure of a one-part item; saved and skipped outcomes must pass Done
// themselves.
ItemOutcome Outcome(ItemOutcome::Kind kind, const std::string& item, std::string detail,
                    ExitStatus status = ExitStatus::SomeFailed, int partCount = 1) {
  ItemOutcome outcome;
  outcome.kind = kind;
  outcome.item = item;
  outcome.detail = std::move(detail);
  outcome.status = status;
  outcome.partCount = partCount;
  return outcome;
}

// The job of a looked-up item, and what it came to.
ItemOutcome RunItemJob(const std::string& input, const ItemArgument& item, const FoundItem& lookup,
                       int quality, const GetOptions& options, const Settings& settings,
                       Streams streams, ProgressStyle style, std::stop_token stop,
                       GetContext& context) {
  // The lookup read the text; the kind it found is the one the job takes.
  const ItemChoice chosen{lookup.kind, lookup.path, item.identifier, quality};
  JobChoices choices;
  choices.connections = options.connections;
  choices.codecOrder = options.codec;
  // A relative folder is taken from the current directory and tidied by text alone: in /work,
  // "a/../out" becomes "/work/a/../out" and then "/work/out". Symbolic links are not resolved.
  // Without the option the field keeps its default.
  if (!options.outputFolder.empty())
    choices.downloadFolder =
        Utf8ToAnsi(std::filesystem::absolute(options.outputFolder).lexically_normal().string());
  choices.overwrite = options.overwrite;
  choices.extras = options.extras;
  const JobRequest request = BuildJobRequest(chosen, settings, choices);

  // The job's first request is the item's page again: in a batch it waits its turn.
  if (context.pacer && !context.pacer->BeforeRequest(stop))
    return Outcome(ItemOutcome::Kind::Stopped, input, {});
  TerminalObserver observer(streams.err, style);
  if (context.hooks && context.hooks->firstMediaBytes && !context.sawMediaBytes)
    observer.firstBytes = [&context] {
      // The flag lives in the context, so the hook runs once for the whole run and not once per
      // item. It is tested again here because the callback itself may be called more than once.
      if (!context.sawMediaBytes) context.hooks->firstMediaBytes();
      context.sawMediaBytes = true;
    };
  const JobResult result = RunDownloadJob(request, observer, stop);
  const int parts = lookup.partCount;
  // Three endings are told apart from here on: a result that made a file is Saved, a result
  // without one is Skipped because the file exists, and an error is Stopped or Failed.
  if (MadeOutput(result)) {
    // The quality is an index into the lookup's list, which may be shorter: with three numbers,
    // index 2 gives the third and index 3 gives 0. GetItem works the number out in the same way
    // before asking the history, and the two must stay alike or saved items will not be found
    // again.
    const int number = quality < static_cast<int>(lookup.qualityNumbers.size())
                           ? lookup.qualityNumbers[quality]
                           : 0;
    // An item without a history key is saved all the same, just not recorded.
    if (const std::optional<Text> key = HistoryKey(item.kind, item.identifier, lookup))
      RecordSaved(context, *key, number, options.codec, result->outputPath, lookup.title, streams);
    // A note on what was saved (another quality than asked) is no error: it goes
    // with the summary line, and quiet keeps it back with that line.
    if (!options.quiet)
      streams.err << "saved " << SiteText(result->outputPath) << NotesSuffix(observer.Notes())
                  << '\n';
    return Outcome(ItemOutcome::Kind::Saved, input, SiteText(result->outputPath), ExitStatus::Done,
                   parts);
  }
  if (result) {
    if (!options.quiet)
      streams.err << "skipped " << SiteText(result->outputPath) << ": exists (use --overwrite)\n";
    return Outcome(ItemOutcome::Kind::Skipped, input, "the file exists", ExitStatus::Done, parts);
  }
  const bv::Failure& failure = result.error();
  if (failure.kind == FailureKind::Stopped) return Outcome(ItemOutcome::Kind::Stopped, input, {});
  return Outcome(ItemOutcome::Kind::Failed, input, SiteText(failure.message),
                 StatusOf(failure.kind), parts);
}

}  // namespace

// Failures found before the job starts are printed here as well as returned, so the user sees them
// at once and the tally can still count them.
ItemOutcome GetItem(const std::string& input, const GetOptions& options, const Settings& settings,
                    Streams streams, ProgressStyle style, std::stop_token stop,
                    GetContext& context) {
  const std::optional<ItemArgument> item = ParseItemArgument(input);
  if (!item)
    return Outcome(ItemOutcome::Kind::Failed, input, "not an id or address", ExitStatus::Usage);
  // Filled in by LookUpForRun. When set, its message replaces the lookup's own, and the whole run
  // ends only if its kind is RiskControl.
  std::optional<bv::Failure> endedBy;
  const ItemLookup looked =
      LookUpForRun(item->kind, item->identifier, settings, stop, context, endedBy);
  // Has to come before the test for a missing item, or an interrupted lookup would be reported as
  // a refusal by the site.
  if (stop.stop_requested()) return Outcome(ItemOutcome::Kind::Stopped, input, {});
  if (!looked.item) {
    const std::string reason = endedBy ? endedBy->message : SiteText(looked.item.error().message);
    streams.err << input << ": " << reason << '\n';
    ItemOutcome failed = Outcome(ItemOutcome::Kind::Failed, input, reason, ExitStatus::SiteRefused);
    failed.endsRun = endedBy.has_value() && endedBy->kind == FailureKind::RiskControl;
    return failed;
  }
  const FoundItem& lookup = *looked.item;
  std::string reason;
  const std::optional<int> quality = QualityIndex(lookup, options.quality, reason);
  if (!quality) {
    streams.err << input << ": " << reason << '\n';
    return Outcome(ItemOutcome::Kind::Failed, input, reason, ExitStatus::SomeFailed,
                   lookup.partCount);
  }
  // This has to follow the lookup and the choice of quality, since the history is asked with a key
  // and a quality number that both come from them. An item without a key counts as not saved
  // before and goes on to the job.
  if (context.skipSaved) {
    const int number = *quality < static_cast<int>(lookup.qualityNumbers.size())
                           ? lookup.qualityNumbers[*quality]
                           : 0;
    const std::optional<Text> key = HistoryKey(item->kind, item->identifier, lookup);
    if (const std::optional<Text> saved = key ? SavedBefore(context, *key, number) : std::nullopt) {
      if (!options.quiet) streams.err << "skipped " << SiteText(*saved) << ": saved before\n";
      return Outcome(ItemOutcome::Kind::Skipped, input, "saved before (history)", ExitStatus::Done,
                     lookup.partCount);
    }
  }
  return RunItemJob(input, *item, lookup, *quality, options, settings, streams, style, stop,
                    context);
}

// One failed argument does not stop the others; the loops end early only on a stop request or once
// the tally reports a refusal that ends the run.
ExitStatus RunGet(const GetOptions& options, const Settings& settings, Streams streams,
                  std::stop_token stop, const GetHooks& hooks) {
  const std::optional<std::vector<GetArgument>> arguments = ParseGetArguments(options, streams);
  if (!arguments) return ExitStatus::Usage;
  // Work folders left behind go while the items are fetched.
  StartUpSweep sweep(settings);
  const ProgressStyle style = options.quiet           ? ProgressStyle::Quiet
                              : streams.errIsTerminal ? ProgressStyle::Redrawn
                                                      : ProgressStyle::Lines;
  GetContext context;
  // The context merely points at the caller's hooks, which outlive it because it is local to this
  // call.
  context.hooks = &hooks;
  context.skipSaved = options.batch.skipSaved;
  context.history = OpenHistory(streams, options.batch.skipSaved);
  const bool batch = IsBatch(*arguments, options);
  // Outside a batch the pacer stays null, so code that uses it must test it first, as RunItemJob
  // does.
  if (batch) context.pacer = MakeRunPacer(settings, options, streams);
  GetTally tally;
  for (const GetArgument& argument : *arguments) {
    if (stop.stop_requested() || tally.EndedByRefusal()) break;
    if (argument.list || argument.collectionOf) {
      RunListGet(argument, options, settings, streams, style, stop, context, tally);
      continue;
    }
    const Expansion expansion =
        ExpandItem(argument.text, argument.kind, options.expansion, settings, stop);
    if (!expansion.failure.empty()) {
      streams.err << argument.text << ": " << expansion.failure << '\n';
      tally.ArgumentFailed(argument.text, expansion.failure, ExitStatus::SiteRefused);
      continue;
    }
    for (const std::string& input : expansion.items) {
      // One argument can expand to many items, so the outer check alone would let a whole series
      // run on after a stop.
      if (stop.stop_requested() || tally.EndedByRefusal()) break;
      tally.Add(GetItem(input, options, settings, streams, style, stop, context));
      // The count is raised before it is handed over, so it includes the item that has just ended,
      // whatever its outcome.
      if (hooks.itemEnded) hooks.itemEnded(++context.itemsEnded);
    }
  }
  // Reached after an early end of the loops too, so the hook also sees the pacer of an interrupted
  // run.
  if (hooks.paced && context.pacer) hooks.paced(*context.pacer);
  return tally.Finish(streams, options.quiet, batch, stop.stop_requested());
}

// At most ten digits reach stoll, and 9999999999 fits a long long, so the conversion cannot
// overflow. 2147483647 is converted and 2147483648 is refused.
ExitStatus RunAv2Bv(const std::string& number, Streams streams) {
  std::string_view digits = number;
  // "av12345" and "AV12345" both leave "12345". A bare "av" is too short to lose its prefix and is
  // then refused for not being digits.
  if (digits.size() > 2 && ToLowerAscii(digits.substr(0, 2)) == "av") digits.remove_prefix(2);
  const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!allDigits) {
    streams.err << "bvsave-cli: not an AV number: " << number << '\n';
    return ExitStatus::Usage;
  }
  // The converter works on 32 bits; it would wrap a larger number into a wrong id.
  if (digits.size() > 10 || std::stoll(std::string(digits)) > 2147483647LL) {
    streams.err << "bvsave-cli: AV numbers above 2147483647 cannot be converted offline\n";
    return ExitStatus::Usage;
  }
  streams.out << "BV" << AvToBv(ReadAvNumber(digits)) << '\n';
  return ExitStatus::Done;
}

}  // namespace bv::cli
