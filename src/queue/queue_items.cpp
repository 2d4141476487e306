/*
 * Builds download rows from a finished lookup or from the entries of a list. Both ways store the
 * choices as text, which RunListItem parses back when the row's job starts. Reading a pasted list
 * fetches its contents first, then converts them and returns both together; a failed read yields
 * the error and no rows.
 */
#include "queue/queue_items.h"

#include <algorithm>

#include "net/code_pages.h"
#include "request/job_choices_text.h"

namespace bv {
namespace {

const char* CodecName(CodecOrder order) {
  return order == CodecOrder::AvcFirst ? "avc" : "hevc";
}

}  // namespace

ListItem ListItemFromLookup(const Text& input, const FoundItem& lookup, int qualityIndex,
                            const JobChoices& choices) {
  ListItem item;
  item.input = input;
  item.kind = lookup.kind == IdKind::Episode ? ItemKind::Episode : ItemKind::Video;
  const ItemReference& ref = lookup.reference;
  // The reference's ids come first. bvid and cid fall back to the lookup's own, while aid and epId
  // are taken as the reference has them, even when empty.
  item.bvid = ref.bvid.empty() ? lookup.bvid : Text(ref.bvid);
  item.aid = ref.aid.Text();
  item.cid = ref.cid.Empty() ? lookup.cid : Text(ref.cid.Text());
  item.epId = ref.epId.Text();
  item.part = std::max(ref.part, 1);
  item.title = lookup.title;
  item.partLabel = lookup.episodeLine;
  // An index outside the list, such as -1, sets neither the number nor its text. The text has a
  // bound of its own because it comes from a second list, whose length is not assumed to match.
  if (qualityIndex >= 0 && qualityIndex < static_cast<int>(lookup.qualityNumbers.size())) {
    item.quality = lookup.qualityNumbers[static_cast<std::size_t>(qualityIndex)];
    if (qualityIndex < static_cast<int>(lookup.qualities.size()))
      item.qualityText = lookup.qualities[static_cast<std::size_t>(qualityIndex)];
  }
  item.codecOrder = CodecName(choices.codecOrder);
  item.options = JobChoicesToText(choices);
  return item;
}

std::vector<ListItem> ListItemsFromContents(const ListContents& contents,
                                            const JobChoices& choices) {
  std::vector<ListItem> items;
  items.reserve(contents.entries.size());
  for (const ListEntry& entry : contents.entries) {
    ListItem item;
    item.kind = entry.epId.empty() ? ItemKind::Video : ItemKind::Episode;
    item.bvid = entry.bvid;
    item.aid = entry.aid;
    item.cid = entry.cid;
    item.epId = entry.epId;
    item.title = Utf8ToAnsi(entry.title);
    item.codecOrder = CodecName(choices.codecOrder);
    item.options = JobChoicesToText(choices);
    const std::string input = EntryItemInput(entry);
    // The max gives an entry with 0 parts one row. Three parts give inputs ending in " p=1", "
    // p=2" and " p=3". The same item is reused, so each pass must set every field that depends on
    // the part.
    for (int part = 1; part <= std::max(entry.parts, 1); ++part) {
      item.part = part;
      item.input = entry.parts > 1 ? input + " p=" + std::to_string(part) : input;
      item.partLabel = entry.parts > 1 ? "P" + std::to_string(part) : Text();
      items.push_back(item);
    }
  }
  return items;
}

Result<PastedList> ReadPastedList(const ListAddress& address, const Settings& settings,
                                  const JobChoices& choices, std::stop_token stop) {
  SitePacer pacer(PacingFromSettings(settings));
  ListClient client(settings.apiOrigin, settings.sessionCookie, pacer, stop);
  Result<ListContents> contents = ReadList(address, {}, client);
  if (!contents) return Unexpected(contents.error());
  PastedList pasted;
  pasted.items = ListItemsFromContents(*contents, choices);
  // Moved only after the rows are built, since they are read from these contents.
  pasted.contents = std::move(*contents);
  return pasted;
}

}  // namespace bv
