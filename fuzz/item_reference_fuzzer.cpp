// The item reference readers over any answer or page state: ids come out as plain
// decimal digits (never a sign, a fraction or a leading zero), a BV id only in a
// form that may go into an address, and the readers of one season agree.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "idconv/av_to_bv.h"
#include "site/item_reference.h"

using namespace bv;

namespace {

void CheckId(const SiteId& id) {
  const std::string& text = id.Text();
  if (text.empty()) return;
  FUZZ_CHECK(text.find_first_not_of("0123456789") == std::string::npos);
  FUZZ_CHECK(text[0] != '0');
  if (const auto number = id.Number())
    FUZZ_CHECK(std::to_string(*number) == text);
  else
    FUZZ_CHECK(text.size() >= 19);  // only past INT64_MAX
}

void CheckReference(const ItemReference& reference) {
  CheckId(reference.aid);
  CheckId(reference.cid);
  CheckId(reference.epId);
  CheckId(reference.seasonId);
  // A count or nothing: never the -1 a missing stat might be read as.
  FUZZ_CHECK(!reference.danmakuCount || *reference.danmakuCount >= 0);
  const std::string& bvid = reference.bvid;
  if (!bvid.empty()) {
    FUZZ_CHECK(bvid.starts_with("BV") && bvid.size() <= 32);
    for (const char c : bvid.substr(2))
      FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  }
  switch (reference.bvidOrigin) {
    case BvidOrigin::Answer:
      FUZZ_CHECK(!bvid.empty() && reference.note.empty());
      break;
    case BvidOrigin::FromAid: {
      const auto aid = reference.aid.Number();
      FUZZ_CHECK(aid && *aid > 0 && *aid <= std::numeric_limits<std::int32_t>::max());
      FUZZ_CHECK(bvid == "BV" + AvToBv(static_cast<std::int32_t>(*aid)));
      FUZZ_CHECK(!reference.note.empty());
      break;
    }
    case BvidOrigin::None:
      FUZZ_CHECK(bvid.empty() && !reference.note.empty());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsView(data, size);
  const int part = size == 0 ? 1 : data[0] % 4 + 1;

  if (const Result<ItemReference> view = ReadViewReference(input, part)) {
    CheckReference(*view);
    FUZZ_CHECK(!view->cid.Empty() && view->part == part && view->kind == IdKind::Video);
  } else {
    FUZZ_CHECK(!view.error().message.empty());
  }
  if (const Result<ItemReference> video = ReadVideoStateReference(input, part))
    CheckReference(*video);
  if (const Result<ItemReference> episode = ReadEpisodeStateReference(input)) {
    CheckReference(*episode);
    FUZZ_CHECK(episode->kind == IdKind::Episode);
  }

  const auto all = ReadSeasonEpisodes(input, 50);
  const Result<SeasonEpisode> first = ReadSeasonEpisode(input, {});
  FUZZ_CHECK(static_cast<bool>(all) == static_cast<bool>(first) || (all && all->empty()));
  if (all) {
    FUZZ_CHECK(all->size() <= 50);
    for (const SeasonEpisode& episode : *all) {
      CheckReference(episode.reference);
      FUZZ_CHECK(!episode.reference.epId.Empty());
      FUZZ_CHECK(fuzz::IsValidUtf8(episode.title) && fuzz::IsValidUtf8(episode.longTitle));
    }
    // The first episode is the first of the list, and each is found by its id.
    if (!all->empty()) {
      FUZZ_CHECK(first && first->reference.epId == all->front().reference.epId);
      const SeasonEpisode& last = all->back();
      const Result<SeasonEpisode> found = ReadSeasonEpisode(input, last.reference.epId.Text());
      FUZZ_CHECK(found);
      CheckReference(found->reference);
    }
  }
  return 0;
}
