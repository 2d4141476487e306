#pragma once
// What `info` tells of a looked-up item (as text or as one JSON object), and which
// entry of its quality list a `get` takes: only qualities the item's answer holds
// a stream for are offered; the others are told apart, with what they need.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "extras/subtitle_tracks.h"
#include "lookup/item_lookup.h"

namespace bv::cli {

// input, kind, ids, title, description, episode, forced, qualities (with codecs),
// qualities_without_stream, audio and danmaku_count (null where the answer gives
// no count); an error member for an item not found.
nlohmann::ordered_json InfoJson(const std::string& input, const ItemLookup& lookup);

// "subtitles": the part's tracks as the signed player answer lists them (id, lan,
// lan_doc, ai), without their addresses. Where the list is empty for a reason (the
// site keeps it for a login, or it could not be had), "subtitles_note" says which;
// a failure here never fails the item.
void PutSubtitles(nlohmann::ordered_json& json, const Result<PlayerExtras>& player);

// The same object as lines of text.
void PrintInfo(std::ostream& out, const nlohmann::ordered_json& json);

// The entry to save: the first of those `wanted` names (a number, or a text the
// description contains, case aside; every entry when nothing is wanted) that has a
// stream. Where no entry of the list has one (an answer that lists no streams), the
// first named, and the job goes its own way with it. None with `reason` otherwise.
std::optional<int> QualityIndex(const FoundItem& result, const std::optional<std::string>& wanted,
                                std::string& reason);

}  // namespace bv::cli
