#pragma once
// Lists on the command line: `get` of a list address (every entry an item, paced,
// with the history's "saved before"), `list` (the entries printed, nothing saved)
// and `history`.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/get_item.h"
#include "lookup/list_input.h"
#include "lookup/list_reader.h"

namespace bv::cli {

// One argument of get as read.
struct GetArgument {
  std::string text;
  std::optional<ListAddress> list;  // a list address
  IdKind kind = IdKind::Video;      // an item: how a bare id is read
  bool collectionOf = false;        // --collection: the item's collection instead
};

// --since and --until are dates; says which one is not.
bool ParseListDates(const BatchOptions& options, Streams streams);
ListSelection SelectionOf(const BatchOptions& options);

// A run of several items or of lists paces its requests; a single item keeps the
// pace it always had.
bool IsBatch(const std::vector<GetArgument>& arguments, const GetOptions& options);

// The run's pacer from the settings; its waits after refusals are told on
// streams.err (with --no-wait there are none: the first refusal ends the run).
std::unique_ptr<SitePacer> MakeRunPacer(const Settings& settings, const GetOptions& options,
                                        Streams streams);

// Reads the list (or the item's collection) and gets every entry; a multi-part
// video's entry becomes its parts.
void RunListGet(const GetArgument& argument, const GetOptions& options, const Settings& settings,
                Streams streams, ProgressStyle style, std::stop_token stop, GetContext& context,
                GetTally& tally);

}  // namespace bv::cli
