#include "app/lookup_display.h"

namespace bv {
namespace {

// The entry selected after a lookup: the first, unless the answer holds no stream
// for it (4K or HDR for an account without membership) while it holds one for a
// later entry; a download of the first would only fall back to another quality.
int InitialQuality(const FoundItem& result) {
  if (result.HasStream(0)) return 0;
  return static_cast<int>(result.FirstQualityWithStream().value_or(0));
}

void ShowQualities(WindowPort& window, const FoundItem& result) {
  for (const Text& quality : result.qualities) window.AddItem(Control::QualityCombo, quality);
  // Nothing is selected when there are none.
  window.SelectIndex(Control::QualityCombo, InitialQuality(result));
}

void ShowVideo(WindowPort& window, const FoundItem& result) {
  window.SetText(Control::TitleLabel, result.title);
  window.SetText(Control::DescriptionLabel, result.description);
  window.SetText(Control::EpisodeLabel, Text());
  window.SetPicture(Control::CoverPicture, result.cover);
}

}  // namespace

std::optional<IdKind> IdKindAt(int kindIndex) {
  switch (kindIndex) {
    case 0:
      return IdKind::Episode;
    case 1:
      return IdKind::Video;
    default:
      return std::nullopt;
  }
}

void ShowLookupResult(WindowPort& window, const ItemLookup& lookup) {
  if (!lookup.item) {
    const Text& message = lookup.item.error().message;
    if (!message.empty()) window.ShowMessage(message, MessageButtons::Ok);
    return;
  }
  const FoundItem& result = *lookup.item;
  if (result.kind == IdKind::Episode) {
    ShowQualities(window, result);
    window.SetText(Control::EpisodeLabel, result.episodeLine);
    window.SetText(Control::TitleLabel, result.title);
    window.SetText(Control::DescriptionLabel, result.description);
    window.SetPicture(Control::CoverPicture, result.cover);
  } else if (result.path == LookupPath::Forced) {
    // The forced path shows the item before it asks the play-URL endpoint.
    ShowVideo(window, result);
    ShowQualities(window, result);
  } else {
    ShowQualities(window, result);
    ShowVideo(window, result);
  }
}

}  // namespace bv
