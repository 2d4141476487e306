#pragma once
// A lookup's result as the window shows it.

#include <optional>

#include "app/window_port.h"
#include "lookup/item_lookup.h"

namespace bv {

// The kind chosen in 组合框1: "EP" (index 0) or "BV" (index 1); none otherwise.
std::optional<IdKind> IdKindAt(int kindIndex);

// A found item fills 标签4, 标签1, 标签6, 图片框1 and the quality list of 组合框2
// in the order each kind has always used. The list's first entry is selected, or,
// when the item's answer holds no stream for it, the first entry that has one; its
// notices were shown while the lookup ran (LookupRequest::onNotice). A failure
// shows its message and leaves the display alone.
void ShowLookupResult(WindowPort& window, const ItemLookup& lookup);

}  // namespace bv
