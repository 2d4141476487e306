#pragma once
// What `info` tells of a looked-up item (as text or as one JSON object), and which
// entry of its quality list a `get` takes: only qualities the item's answer holds
// a stream for are offered; the others are told apart, with what they need.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lookup/item_lookup.h"

namespace bv::cli {

// input, kind, ids, title, description, episode, forced, qualities (with codecs)
// and qualities_without_stream; an error member for an item not found.
nlohmann::ordered_json InfoJson(const std::string& input, const LookupResult& result);

// The same object as lines of text.
void PrintInfo(std::ostream& out, const nlohmann::ordered_json& json);

// The entry to save: the first of those `wanted` names (a number, or a text the
// description contains, case aside; every entry when nothing is wanted) that has a
// stream. Where no entry of the list has one (an answer that lists no streams), the
// first named, and the job goes its own way with it. None with `reason` otherwise.
std::optional<int> QualityIndex(const LookupResult& result,
                                const std::optional<std::string>& wanted, std::string& reason);

}  // namespace bv::cli
