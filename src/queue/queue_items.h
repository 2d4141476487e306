#pragma once
// Rows of the download list made from what a face has in hand: an item it has
// looked up (with the quality the user chose), or a list the user pasted.

#include <stop_token>
#include <vector>

#include "base/result.h"
#include "lookup/item_lookup.h"
#include "lookup/list_reader.h"
#include "request/job_request.h"
#include "store/store_types.h"

namespace bv {

// The looked-up item as a row: `input` is what the user typed (the job looks it up
// again when it runs, the way 下载 does), `qualityIndex` an entry of the lookup's
// quality list (past the list: the best the site offers when the job runs).
ListItem ListItemFromLookup(const Text& input, const FoundItem& lookup, int qualityIndex,
                            const JobChoices& choices);

// One row per entry (one per part where the list says there are several), each
// taking the best quality the site offers when its job runs.
std::vector<ListItem> ListItemsFromContents(const ListContents& contents,
                                            const JobChoices& choices);

struct PastedList {
  ListContents contents;
  std::vector<ListItem> items;
};

// Reads the whole list the address names, paced like any batch (RequestInterval,
// waits after refusals of risk control). Failures as ReadList's.
Result<PastedList> ReadPastedList(const ListAddress& address, const Settings& settings,
                                  const JobChoices& choices, std::stop_token stop = {});

}  // namespace bv
