#pragma once
// The items one argument of `get` stands for: itself, one part or every part of a
// video, or every episode of the series an episode belongs to.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "config/settings.h"

namespace bv::cli {

struct ExpansionOptions {
  std::optional<int> part;  // --part N
  bool allParts = false;
  bool allEpisodes = false;
};

struct Expansion {
  std::vector<std::string> items;  // as the lookup reads them (UTF-8)
  std::string failure;             // why there are none
};

// `kind` is how a bare id in `input` is read. Whole parts and series need the site:
// the video's parts come from its lookup, the episodes from the season API.
Expansion ExpandItem(const std::string& input, IdKind kind, const ExpansionOptions& options,
                     const Settings& settings, std::stop_token stop);

}  // namespace bv::cli
