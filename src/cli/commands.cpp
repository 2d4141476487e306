#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "cli/item_expansion.h"
#include "cli/terminal_observer.h"
#include "cli/terminal_text.h"
#include "download/job_flow.h"
#include "download/start_up_sweep.h"
#include "idconv/av_to_bv.h"
#include "json/json_document.h"
#include "lookup/item_input.h"
#include "lookup/item_lookup.h"
#include "net/code_pages.h"
#include "net/text.h"
#include "request/job_request.h"

namespace bv::cli {
namespace {

// Outside lists are read up to this many entries.
constexpr int kMostStreams = 256;

// A site text (or a message that may quote one) as it may reach the terminal; the
// --json output gets the same, since its readers print it too.
std::string SiteText(const Text& text, LineBreaks breaks = LineBreaks::AsSpaces) {
  return PrintableText(AnsiToUtf8(text), breaks);
}

// The video codec families each quality number comes in, from the DASH entries.
std::map<int, std::vector<std::string>> CodecsByQuality(const Text& playInfo) {
  JsonDocument document;
  document.Parse(playInfo);
  std::map<int, std::vector<std::string>> codecs;
  const int count = std::min(document.ArrayCount("data.dash.video"), kMostStreams);
  for (int i = 0; i < count; ++i) {
    const std::string entry = "data.dash.video[" + std::to_string(i) + "].";
    const int id = static_cast<int>(std::clamp(document.GetNumber(entry + "id"), 0.0, 1e6));
    const Text codec = document.GetText(entry + "codecs");
    const std::string family = codec.starts_with("hev") || codec.starts_with("hvc") ? "hevc"
                               : codec.starts_with("avc")                           ? "avc"
                               : codec.starts_with("av01")                          ? "av1"
                                                                                    : codec;
    auto& list = codecs[id];
    if (std::find(list.begin(), list.end(), family) == list.end()) list.push_back(family);
  }
  // In the order a download takes them.
  const auto rank = [](const std::string& family) {
    return family == "hevc" ? 0 : family == "avc" ? 1 : 2;
  };
  for (auto& [id, list] : codecs)
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return codecs;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const std::string& part : parts)
    joined += (joined.empty() ? "" : std::string(separator)) + part;
  return joined;
}

nlohmann::ordered_json InfoJson(const std::string& input, const LookupResult& result) {
  nlohmann::ordered_json json;
  json["input"] = input;
  json["kind"] = result.kind == IdKind::Video ? "video" : "episode";
  if (!result.Found()) {
    json["error"] = SiteText(result.message);
    return json;
  }
  json["bvid"] = SiteText(result.bvid);
  json["title"] = SiteText(result.title);
  json["description"] = SiteText(result.description, LineBreaks::Keep);
  if (result.kind == IdKind::Episode) json["episode"] = SiteText(result.episodeLine);
  json["forced"] = result.path == LookupPath::Forced;
  const auto codecs = CodecsByQuality(result.playInfo);
  json["qualities"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < result.qualities.size(); ++i) {
    const int number = i < result.qualityNumbers.size() ? result.qualityNumbers[i] : 0;
    const auto found = codecs.find(number);
    json["qualities"].push_back(
        {{"number", number},
         {"description", SiteText(result.qualities[i])},
         {"codecs", found == codecs.end() ? std::vector<std::string>{} : found->second}});
  }
  return json;
}

void PrintInfo(std::ostream& out, const nlohmann::ordered_json& json) {
  out << json["input"].get<std::string>() << '\n';
  if (json.contains("error")) {
    out << "  error: " << json["error"].get<std::string>() << '\n';
    return;
  }
  out << "  title: " << json["title"].get<std::string>() << '\n';
  if (json.contains("episode")) out << "  episode: " << json["episode"].get<std::string>() << '\n';
  out << "  qualities:\n";
  for (const auto& quality : json["qualities"]) {
    out << "    " << quality["number"].get<int>() << "  "
        << quality["description"].get<std::string>();
    const auto codecs = quality["codecs"].get<std::vector<std::string>>();
    if (!codecs.empty()) out << "  (" << Join(codecs, ", ") << ")";
    out << '\n';
  }
}

// The entry of the quality list that `wanted` names: its number, or a text that
// its description contains (case aside). Index 0, the best, when none is wanted.
std::optional<int> QualityIndex(const LookupResult& result,
                                const std::optional<std::string>& wanted) {
  if (!wanted) return result.qualities.empty() ? std::nullopt : std::optional(0);
  const Text wantedText = ToLowerAscii(Utf8TextToAnsi(*wanted));
  for (std::size_t i = 0; i < result.qualityNumbers.size(); ++i)
    if (std::to_string(result.qualityNumbers[i]) == *wanted) return static_cast<int>(i);
  for (std::size_t i = 0; i < result.qualities.size(); ++i)
    if (ContainsText(ToLowerAscii(result.qualities[i]), wantedText)) return static_cast<int>(i);
  return std::nullopt;
}

// An item as the lookup takes it: the text as given, with the kind a bare id is
// read as (digits: an episode number, else a BV id without its prefix). None for
// text that names no item.
struct ItemArgument {
  IdKind kind = IdKind::Video;
  Text identifier;
};

std::optional<ItemArgument> ParseItemArgument(const std::string& input) {
  const Text text = Utf8TextToAnsi(input);
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  const IdKind guess = digits ? IdKind::Episode : IdKind::Video;
  const ItemInput read = RecogniseInput(text, guess);
  // What the lookup would send as typed must at least look like an id.
  if (read.form == InputForm::AsTyped && !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
      }))
    return std::nullopt;
  if (text.empty()) return std::nullopt;
  return ItemArgument{read.kind, text};
}

// Every item read, or the usage error for the first that is none.
std::optional<std::vector<ItemArgument>> ParseItems(const std::vector<std::string>& inputs,
                                                    Streams streams) {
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

struct Failure {
  std::string item;
  std::string reason;
  ExitStatus status;
};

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
                          return f.status == failures.front().status;
                        });
  return oneCause ? failures.front().status : ExitStatus::SomeFailed;
}

ExitStatus StatusOf(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::SiteFailed:
      return ExitStatus::SiteRefused;
    case JobOutcome::DiskFailed:
      return ExitStatus::DiskError;
    case JobOutcome::Stopped:
      return ExitStatus::Interrupted;
    default:
      return ExitStatus::SomeFailed;
  }
}

// One item to its file; the failure, if it ended in one (a stop is none).
std::optional<Failure> GetOne(const std::string& input, const GetOptions& options,
                              const Settings& settings, Streams streams, ProgressStyle style,
                              std::stop_token stop) {
  const std::optional<ItemArgument> item = ParseItemArgument(input);
  if (!item) return Failure{input, "not an id or address", ExitStatus::Usage};
  const LookupResult lookup = LookUpItem({item->kind, item->identifier}, settings, stop);
  if (stop.stop_requested()) return std::nullopt;
  if (!lookup.Found()) {
    streams.err << input << ": " << SiteText(lookup.message) << '\n';
    return Failure{input, SiteText(lookup.message), ExitStatus::SiteRefused};
  }
  const std::optional<int> quality = QualityIndex(lookup, options.quality);
  if (!quality) {
    std::vector<std::string> offered;
    for (const Text& description : lookup.qualities) offered.push_back(SiteText(description));
    const std::string reason = "quality not offered (offered: " + Join(offered, ", ") + ")";
    streams.err << input << ": " << reason << '\n';
    return Failure{input, reason, ExitStatus::SomeFailed};
  }
  // The lookup read the text; the kind it found is the one the job takes.
  const ItemChoice chosen{lookup.kind, lookup.path, item->identifier, *quality};
  JobChoices choices;
  choices.connections = options.connections;
  choices.codecOrder = options.codec;
  if (!options.outputFolder.empty())
    choices.downloadFolder =
        Utf8TextToAnsi(std::filesystem::absolute(options.outputFolder).lexically_normal().string());
  choices.overwrite = options.overwrite;
  const JobRequest request = BuildJobRequest(chosen, settings, choices);

  TerminalObserver observer(streams.err, style);
  const JobResult result = RunDownloadJob(request, observer, stop);
  if (result.outcome == JobOutcome::Done) {
    // A note on what was saved (another quality than asked) is no error: it goes
    // with the summary line, and quiet keeps it back with that line.
    if (!options.quiet)
      streams.err << "saved " << SiteText(result.outputPath) << NotesSuffix(observer.Notes()) << '\n';
  } else if (result.outcome == JobOutcome::Skipped) {
    if (!options.quiet)
      streams.err << "skipped " << SiteText(result.outputPath) << ": exists (use --overwrite)\n";
  } else if (result.outcome != JobOutcome::Stopped) {
    // The job told its other failures as they happened; a fault of the program
    // itself is told here, with what broke.
    if (result.outcome == JobOutcome::InternalError)
      streams.err << input << ": " << SiteText(result.message) << '\n';
    return Failure{input, SiteText(result.message), StatusOf(result.outcome)};
  }
  return std::nullopt;
}

}  // namespace

ExitStatus RunInfo(const InfoOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop) {
  const auto items = ParseItems(options.items, streams);
  if (!items) return ExitStatus::Usage;
  std::vector<Failure> failures;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const std::string& input = options.items[i];
    const LookupResult result =
        LookUpItem({(*items)[i].kind, (*items)[i].identifier}, settings, stop);
    if (stop.stop_requested()) return Summarise(failures, options.items.size(), streams, true);
    const nlohmann::ordered_json json = InfoJson(input, result);
    if (options.json)
      streams.out << json.dump() << '\n';
    else
      PrintInfo(streams.out, json);
    if (!result.Found())
      failures.push_back({input, SiteText(result.message), ExitStatus::SiteRefused});
  }
  return Summarise(failures, options.items.size(), streams, false);
}

ExitStatus RunGet(const GetOptions& options, const Settings& settings, Streams streams,
                  std::stop_token stop) {
  const auto parsed = ParseItems(options.items, streams);
  if (!parsed) return ExitStatus::Usage;
  // Work folders left behind go while the items are fetched.
  StartUpSweep sweep(settings);
  const ProgressStyle style = options.quiet           ? ProgressStyle::Quiet
                              : streams.errIsTerminal ? ProgressStyle::Redrawn
                                                      : ProgressStyle::Lines;
  std::vector<Failure> failures;
  std::size_t count = 0;
  for (std::size_t i = 0; i < parsed->size() && !stop.stop_requested(); ++i) {
    const std::string& argument = options.items[i];
    const Expansion expansion =
        ExpandItem(argument, (*parsed)[i].kind, options.expansion, settings, stop);
    if (!expansion.failure.empty()) {
      ++count;
      streams.err << argument << ": " << expansion.failure << '\n';
      failures.push_back({argument, expansion.failure, ExitStatus::SiteRefused});
      continue;
    }
    for (const std::string& input : expansion.items) {
      if (stop.stop_requested()) break;
      ++count;
      if (auto failure = GetOne(input, options, settings, streams, style, stop))
        failures.push_back(std::move(*failure));
    }
  }
  return Summarise(failures, count, streams, stop.stop_requested());
}

ExitStatus RunAv2Bv(const std::string& number, Streams streams) {
  std::string_view digits = number;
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
