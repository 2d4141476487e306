/*
 * Builds the text that identifies an item from an id that may be spelled in several ways. The id
 * is trimmed, brought to one form per id kind by VideoId or EpisodeId, then joined with the item's
 * kind and, for a video, its part. The overload for a list row only picks which id to pass on.
 */
#include "store/item_key.h"

#include <algorithm>
#include <string>

namespace bv {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Setting bit 0x20 turns 'B' into 'b', so "BV", "Bv" and "bv" all match.
    if ((text[i] | 0x20) != prefix[i]) return false;  // prefix is lower-case ASCII
  }
  return true;
}

// "av123" and "123" name the same number; leading zeros do not make another one.
std::string_view Number(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Numbers are tested first: "AV00123" and "123" both give "av123". Other text counts as a BV id,
// and what follows its prefix keeps its case.
Text VideoId(std::string_view id) {
  if (HasPrefix(id, "av") && AllDigits(id.substr(2))) return "av" + Text(Number(id.substr(2)));
  if (AllDigits(id)) return "av" + Text(Number(id));
  if (HasPrefix(id, "bv")) id.remove_prefix(2);
  return id.empty() ? Text() : "BV" + Text(id);
}

Text EpisodeId(std::string_view id) {
  if (HasPrefix(id, "ep")) id.remove_prefix(2);
  if (id.empty()) return {};
  return "ep" + Text(AllDigits(id) ? Number(id) : id);
}

}  // namespace

Text MakeItemKey(ItemKind kind, std::string_view id, int part) {
  id = Trimmed(id);
  if (kind == ItemKind::Episode) {
    const Text episode = EpisodeId(id);
    return episode.empty() ? Text() : "episode:" + episode;
  }
  const Text video = VideoId(id);
  if (video.empty()) return {};
  return "video:" + video + ":p" + std::to_string(std::max(part, 1));
}

// A bvid of "123" is passed on as "BV123"; without the added prefix VideoId would take the digits
// for an av number.
Text MakeItemKey(const ListItem& item) {
  if (item.kind == ItemKind::Episode) return MakeItemKey(item.kind, item.epId);
  const std::string_view bvid = Trimmed(item.bvid);
  if (bvid.empty()) return MakeItemKey(item.kind, item.aid, item.part);
  // The field holds a BV id even when it came without its prefix.
  return MakeItemKey(item.kind, HasPrefix(bvid, "bv") ? Text(bvid) : "BV" + Text(bvid), item.part);
}

}  // namespace bv
