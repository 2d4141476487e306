#pragma once
// The one text that names an item in the history, so that every face asks about an
// item the way it was recorded: "video:BV1xx411c7mD:p2", "video:av170001:p1",
// "episode:ep12345".

#include <string_view>

#include "net/text.h"
#include "store/store_types.h"

namespace bv {

// A video's id is its BV id ("BV…" with the prefix in any case, or the part after
// the prefix) or its number ("av…" or bare digits); an episode's id is "ep…" or bare
// digits. Spaces around the id do not count. A part below 1 is part 1; an episode
// has no part. An empty id gives an empty key.
//
// The same video has two keys, one per id kind: a caller that knows the BV id (every
// lookup gives it) passes that one.
Text MakeItemKey(ItemKind kind, std::string_view id, int part = 1);

// A row's key: its BV id when set, else its number; an episode's number.
Text MakeItemKey(const ListItem& item);

}  // namespace bv
