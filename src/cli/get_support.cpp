/*
 * Sits between a get item and the two things its run shares through GetContext: the pacer and the
 * history. A lookup goes through the pacer's turns and waits when there is one; its result then
 * gives the key under which the history is asked for an earlier file and, after the download, told
 * of the new one. Both are optional: a null pacer means a plain lookup, a null history means
 * nothing is found or kept.
 */
#include "cli/get_support.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "lookup/item_input.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv::cli {
namespace {

bool IsDigits(const Text& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A lookup the site's risk control refused, rather than a region or a payment.
bool RefusedByRiskControl(const ItemLookup& lookup) {
  // The item must be known to have failed before error() is read, so that test stays first. The
  // kind alone is not enough, hence the comparison with the message.
  return !lookup.item && lookup.item.error().kind == FailureKind::RiskControl &&
         lookup.item.error().message == Texts().riskControlRefused;
}

// The error_code overload keeps a missing or unreadable file from throwing; its size is then 0.
std::int64_t FileSize(const Text& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(AnsiToUtf8(path), error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

ItemLookup LookUpForRun(IdKind kind, const Text& identifier, const Settings& settings,
                        std::stop_token stop, GetContext& context,
                        std::optional<Failure>& endedBy) {
  // Leaves by a return only: a lookup that is not a risk control refusal, a run without a pacer, a
  // requested stop, or a pacer that gives up. Only the last sets endedBy, which is how the caller
  // tells it from an ordinary failure.
  for (;;) {
    LookupRequest request{kind, identifier};
    // Holds context by reference, so the request must not outlive it; the stop token is copied.
    if (context.pacer)
      request.beforeRequest = [&context, stop] { return context.pacer->BeforeRequest(stop); };
    ItemLookup lookup = LookUpItem(request, settings, stop);
    if (!context.pacer || !RefusedByRiskControl(lookup) || stop.stop_requested()) {
      // Other failures also end the loop, but only a found item is reported to the pacer as a
      // success.
      if (context.pacer && lookup.item) context.pacer->AfterSuccess();
      return lookup;
    }
    const Result<void> retry = context.pacer->AfterRefusal(
        Failure{FailureKind::RiskControl, AnsiToUtf8(lookup.item.error().message), {}, 0}, stop);
    if (!retry) {
      endedBy = retry.error();
      return lookup;
    }
  }
}

std::optional<Text> HistoryKey(IdKind kind, const Text& identifier, const FoundItem& lookup) {
  const ItemInput read = RecogniseInput(identifier, kind);
  // The id comes from the lookup, so different inputs that lead to one video share a key; the part
  // still comes from the input.
  if (lookup.kind == IdKind::Video) {
    if (lookup.bvid.empty()) return std::nullopt;
    const Text key = MakeItemKey(ItemKind::Video, lookup.bvid, read.part);
    return key.empty() ? std::nullopt : std::optional<Text>(key);
  }
  // The episode's number as given: "ep…", or bare digits read as an episode.
  const bool named = read.form == InputForm::EpisodeId ||
                     ((read.form == InputForm::BareId || read.form == InputForm::AsTyped) &&
                      read.kind == IdKind::Episode && IsDigits(read.id));
  if (!named) return std::nullopt;
  return MakeItemKey(ItemKind::Episode, read.id);
}

std::optional<Text> SavedBefore(GetContext& context, const Text& key, int quality) {
  if (!context.history) return std::nullopt;
  const Result<std::optional<HistoryEntry>> found = context.history->FindSaved(key, quality);
  // A failed query counts as not saved, just like a missing entry.
  if (!found || !*found) return std::nullopt;
  return (*found)->outputPath;
}

void RecordSaved(GetContext& context, const Text& key, int quality, CodecOrder codec,
                 const Text& outputPath, const Text& title, Streams streams) {
  if (!context.history) return;
  HistoryEntry entry;
  entry.itemKey = key;
  entry.quality = quality;
  entry.codec = codec == CodecOrder::AvcFirst   ? "avc"
                : codec == CodecOrder::Av1First ? "av1"
                                                : "hevc";
  entry.outputPath = outputPath;
  entry.fileSize = FileSize(outputPath);
  entry.title = title;
  if (const Result<HistoryEntry> kept = context.history->Record(entry); !kept) {
    streams.err << "bvsave-cli: the history could not keep the item (" << kept.error().message
                << "); it stays saved\n";
    // Dropping the store makes later calls here return at once, so the message appears once per
    // run.
    context.history.reset();
  }
}

std::unique_ptr<Store> OpenHistory(Streams streams, bool needed) {
  Result<std::unique_ptr<Store>> opened = Store::OpenDefault();
  if (!opened) {
    streams.err << "bvsave-cli: no history (" << opened.error().message << ")"
                << (needed ? "; --skip-saved skips nothing" : "") << '\n';
    return nullptr;
  }
  // Must be read before the move below, which leaves the pointer in the result empty.
  if ((*opened)->SetAside())
    streams.err << AnsiToUtf8(DescribeSetAside(*(*opened)->SetAside())) << '\n';
  return std::move(*opened);
}

}  // namespace bv::cli
