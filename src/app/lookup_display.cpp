#include "app/lookup_display.h"

namespace bv {
namespace {

void ShowQualities(WindowPort& window, const LookupResult& result) {
  for (const Text& quality : result.qualities) window.AddItem(Control::QualityCombo, quality);
  // Nothing is selected when there are none.
  window.SelectIndex(Control::QualityCombo, 0);
}

void ShowVideo(WindowPort& window, const LookupResult& result) {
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

void ShowLookupResult(WindowPort& window, const LookupResult& result) {
  if (!result.Found()) {
    if (!result.message.empty()) window.ShowMessage(result.message, MessageButtons::Ok);
    return;
  }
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
