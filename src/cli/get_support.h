#pragma once
// The parts of a get item that come from the run it belongs to: the paced lookup
// with its waits after refusals, and the history's part (the key, "saved before",
// recording a finished item).

#include <optional>
#include <stop_token>
#include <string>

#include "cli/get_item.h"
#include "lookup/item_lookup.h"

namespace bv::cli {

// The lookup, paced when the run has a pacer; a refusal of risk control is waited
// out and the lookup asked again, until the pacer gives up (then `endedBy` says
// why and the result is the refused lookup).
ItemLookup LookUpForRun(IdKind kind, const Text& identifier, const Settings& settings,
                        std::stop_token stop, GetContext& context, std::optional<Failure>& endedBy);

// The history's name of the item: a video by its BV id and the part the input
// names, an episode by its number; nullopt where the input names neither (a
// season, or a short link that led to an episode).
std::optional<Text> HistoryKey(IdKind kind, const Text& identifier, const FoundItem& lookup);

// The file the history holds for the key in that quality, when it is still there.
std::optional<Text> SavedBefore(GetContext& context, const Text& key, int quality);

// Keeps a finished item; a history that cannot be written is said once, the file
// stays saved.
void RecordSaved(GetContext& context, const Text& key, int quality, CodecOrder codec,
                 const Text& outputPath, const Text& title, Streams streams);

// Opens the history for a run; says why on `streams.err` when it cannot.
std::unique_ptr<Store> OpenHistory(Streams streams, bool needed);

}  // namespace bv::cli
