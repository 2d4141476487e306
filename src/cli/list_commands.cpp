// `list` and `history`: what a list holds and what was saved, printed; nothing is
// downloaded.
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/get_support.h"
#include "cli/list_get.h"
#include "cli/list_output.h"
#include "net/code_pages.h"

namespace bv::cli {
namespace {

// Local time to the minute, such as "2024-05-01 09:30". A count of seconds that localtime_r cannot
// turn into a calendar date gives "?" instead of text from an unfilled tm.
std::string TimeText(StoreTime seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return "?";
  // Month, day, time and separators take 12 characters and a year held in an int at most 11 with
  // its sign, so with the closing null even an absurd time fits.
  char text[24];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// The error_code overload makes a path that cannot be examined count as absent instead of throwing
// in the middle of the listing. A directory of that name is not the file either.
bool FilePresent(const Text& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(AnsiToUtf8(path), error);
}

}  // namespace

ExitStatus RunList(const ListOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop) {
  // The dates and every argument are checked before the first request, so a mistake in the third
  // address is told before anything of the first two is printed.
  if (!ParseListDates(options.batch, streams)) return ExitStatus::Usage;
  std::vector<GetArgument> arguments;
  for (const std::string& text : options.lists) {
    std::optional<GetArgument> argument = ListArgumentOf(text, options.batch.collection, streams);
    if (!argument) return ExitStatus::Usage;
    arguments.push_back(std::move(*argument));
  }
  // MakeRunPacer takes the options of a get; only the batch part, which holds the no-wait choice,
  // has a counterpart here.
  GetOptions paced;
  paced.batch = options.batch;
  const std::unique_ptr<SitePacer> pacer = MakeRunPacer(settings, paced, streams);
  // One client and one pacer serve all the lists, so the pacing runs on from one to the next. The
  // client is declared after the pacer and so is destroyed before it.
  ListClient client(settings.apiOrigin, settings.sessionCookie, *pacer, stop);
  GetTally tally;
  for (const GetArgument& argument : arguments) {
    const Result<ListContents> contents =
        ReadArgumentList(argument, SelectionOf(options.batch), client);
    // Asked before the result is looked at: a read cut short by a stop is neither printed nor
    // counted as a failed argument.
    if (stop.stop_requested()) break;
    if (!contents) {
      streams.err << argument.text << ": " << contents.error().message << '\n';
      tally.ArgumentFailed(argument.text, contents.error().message,
                           StatusOfFailure(contents.error()),
                           contents.error().kind == FailureKind::RiskControl);
      // Once the tally says a refusal ended the run, the remaining lists are not asked for; after
      // another failure the next list still gets its turn.
      if (tally.EndedByRefusal()) break;
      continue;
    }
    // One object per line, without indentation. The replace handler puts U+FFFD where a text is
    // not valid UTF-8; the default handler would throw.
    if (options.json)
      streams.out << ListJson(argument.text, *contents)
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << '\n';
    else
      PrintList(streams.out, *contents);
    ItemOutcome listed;
    listed.kind = ItemOutcome::Kind::Saved;
    tally.Add(listed);
  }
  return tally.Finish(streams, true, false, stop.stop_requested());
}

ExitStatus RunHistory(const HistoryOptions& options, Streams streams) {
  Result<std::unique_ptr<Store>> store = Store::OpenDefault();
  if (!store) {
    streams.err << "bvsave-cli: the history cannot be opened: " << store.error().message << '\n';
    return ExitStatus::DiskError;
  }
  if ((*store)->SetAside())
    streams.err << AnsiToUtf8(DescribeSetAside(*(*store)->SetAside())) << '\n';
  const Result<std::vector<HistoryEntry>> entries = (*store)->History(options.limit);
  if (!entries) {
    streams.err << "bvsave-cli: the history cannot be read: " << entries.error().message << '\n';
    return ExitStatus::DiskError;
  }
  for (const HistoryEntry& entry : *entries) {
    // Looked up on the disk now, not read from the history: a file moved or renamed since then
    // shows as gone.
    const bool present = FilePresent(entry.outputPath);
    if (options.json) {
      nlohmann::ordered_json json;
      json["item"] = AnsiToUtf8(entry.itemKey);
      json["title"] = AnsiToUtf8(entry.title);
      json["quality"] = entry.quality;
      json["codec"] = AnsiToUtf8(entry.codec);
      json["file"] = AnsiToUtf8(entry.outputPath);
      json["size"] = entry.fileSize;
      json["finished"] = entry.finishedAt;
      json["present"] = present;
      streams.out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
      streams.out << TimeText(entry.finishedAt) << "  " << AnsiToUtf8(entry.itemKey) << "  "
                  << entry.quality << "  " << AnsiToUtf8(entry.title) << '\n'
                  << "    " << AnsiToUtf8(entry.outputPath) << (present ? "" : "  (file gone)")
                  << '\n';
    }
  }
  return ExitStatus::Done;
}

}  // namespace bv::cli
