// The readers of an item's facts for its tags (the view answer of a video, the
// season answer of an episode) over any text: ids as plain digits, agreeing with
// the item reference readers, times never negative, texts well-formed UTF-8, and
// the metadata file written from them well-formed too.
//
// Input: body 0x1E episode id 0x1E part number.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "download/item_facts.h"
#include "extras/media_metadata.h"
#include "fuzz_support.h"
#include "site/item_reference.h"

using namespace bv;

namespace {

bool IsDigits(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckFacts(const ItemFacts& facts) {
  FUZZ_CHECK(IsDigits(facts.aid) && IsDigits(facts.cid));
  for (const std::string* text :
       {&facts.title, &facts.uploader, &facts.album, &facts.description, &facts.coverAddress})
    FUZZ_CHECK(fuzz::IsValidUtf8(*text));
  FUZZ_CHECK(facts.durationMs >= 0);
  FUZZ_CHECK(!facts.publishedAt || *facts.publishedAt > 0);

  MediaTags tags;
  tags.title = facts.title;
  tags.artist = facts.uploader;
  tags.album = facts.album;
  tags.description = facts.description;
  tags.publishedAt = facts.publishedAt;
  const std::string metadata = WriteFfmetadata(tags, {}, facts.durationMs);
  FUZZ_CHECK(metadata.starts_with(";FFMETADATA1\n"));
  FUZZ_CHECK(fuzz::IsValidUtf8(metadata));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::SplitFields(fuzz::AsView(data, size), 3);
  const std::string_view body = fields[0], epId = fields[1], partText = fields[2];
  int part = 1;
  std::from_chars(partText.data(), partText.data() + partText.size(), part);

  if (const Result<ItemFacts> view = ReadViewFacts(body, part)) {
    CheckFacts(*view);
    const Result<ItemReference> reference = ReadViewReference(body, part);
    FUZZ_CHECK(reference && reference->cid.Text() == view->cid && !view->cid.empty());
    FUZZ_CHECK(reference->aid.Text() == view->aid);
  } else {
    FUZZ_CHECK(!view.error().message.empty());
  }

  if (const Result<ItemFacts> season = ReadSeasonFacts(body, epId)) {
    CheckFacts(*season);
    const Result<SeasonEpisode> episode = ReadSeasonEpisode(body, epId);
    FUZZ_CHECK(episode && episode->reference.cid.Text() == season->cid);
  } else {
    FUZZ_CHECK(!season.error().message.empty());
  }
  return 0;
}
