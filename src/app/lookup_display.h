#pragma once
// A lookup's result as the window shows it.

#include <optional>

#include "app/window_port.h"
#include "lookup/item_lookup.h"

namespace bv {

// The kind chosen in KindCombo: "EP" (index 0) or "BV" (index 1); none otherwise.
std::optional<IdKind> IdKindAt(int kindIndex);

// A found item fills TitleLabel, DescriptionLabel, EpisodeLabel, CoverPicture and the quality list
// of QualityCombo in the order each kind has always used. The list's first entry is selected, or,
// when the item's answer holds no stream for it, the first entry that has one; its
// notices were shown while the lookup ran (LookupRequest::onNotice). A failure
// shows its message and leaves the display alone.
void ShowLookupResult(WindowPort& window, const ItemLookup& lookup);

}  // namespace bv
