#include "lookup/api_item.h"

#include <algorithm>
#include <string>

#include "lookup/item_resolution.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv {
namespace {

// The quality asked for; DASH answers list every quality the account may watch.
constexpr std::string_view kAskedQuality = "80";

// Index of part N in the list: the entry whose "page" is N (the list need not be
// in order), else none.
int PartIndex(const JsonDocument& state, const std::string& pagesPath, int part) {
  const int count = state.ArrayCount(pagesPath);
  for (int i = 0; i < count; ++i)
    if (state.GetText(pagesPath + "[" + std::to_string(i) + "].page") == std::to_string(part))
      return i;
  return -1;
}

bool AllDigits(const Text& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == Text::npos;
}

// The page's "第N话" for a numbered episode; other titles ("PV", "SP") as they are.
Text TitleFormat(const Text& title) {
  if (!AllDigits(title)) return title;
  return Utf8TextToAnsi("\xE7\xAC\xAC") + title + Utf8TextToAnsi("\xE8\xAF\x9D");
}

// The episode's entry: among the main episodes, then among the extras.
std::string EpisodePath(const JsonDocument& season, const Text& epId) {
  const auto find = [&](const std::string& list) -> std::string {
    const int count = season.ArrayCount(list);
    for (int i = 0; i < count; ++i) {
      const std::string entry = list + "[" + std::to_string(i) + "]";
      if (IdText(season, entry + ".id") == epId || IdText(season, entry + ".ep_id") == epId)
        return entry;
    }
    return {};
  };
  if (std::string path = find("result.episodes"); !path.empty()) return path;
  const int sections = season.ArrayCount("result.section");
  for (int s = 0; s < sections; ++s)
    if (std::string path = find("result.section[" + std::to_string(s) + "].episodes");
        !path.empty())
      return path;
  return {};
}

ApiItem Failed(ApiFailure failure) {
  ApiItem item;
  item.failure = failure == ApiFailure::None ? ApiFailure::Refused : failure;
  return item;
}

}  // namespace

Text PartLabel(const JsonDocument& state, const std::string& pagesPath, int part) {
  const int index = PartIndex(state, pagesPath, part);
  if (index < 0 || (part == 1 && state.ArrayCount(pagesPath) <= 1)) return {};
  return "P" + std::to_string(part) + " " +
         state.GetText(pagesPath + "[" + std::to_string(index) + "].part");
}

Text PartCid(const JsonDocument& state, const std::string& pagesPath, int part) {
  const int index = PartIndex(state, pagesPath, part);
  if (index < 0) return {};
  return IdText(state, pagesPath + "[" + std::to_string(index) + "].cid");
}

Text TitleWithPart(const Text& title, const Text& partLabel) {
  return partLabel.empty() ? title : title + " " + partLabel;
}

ApiAnswer FetchApiPlayInfo(const ApiClient& client, WbiKeyCache& keys, IdKind kind,
                           const Text& itemId, const Text& cid) {
  if (kind == IdKind::Episode) return FetchEpisodePlayUrl(client, itemId, cid, kAskedQuality);
  return FetchVideoPlayUrl(client, keys, "BV" + itemId, cid, kAskedQuality);
}

ApiItem LookUpVideoThroughApis(const ApiClient& client, WbiKeyCache& keys, const Text& bvidTail,
                               int part) {
  const Text bvid = "BV" + bvidTail;
  const ApiAnswer view = FetchView(client, bvid, {});
  if (!view.ok()) return Failed(view.failure);
  const JsonDocument& data = view.document;
  Text cid = PartCid(data, "data.pages", part);
  if (cid.empty() && part == 1) cid = IdText(data, "data.cid");
  // Ids from the answer go into the next request's query: digits only.
  if (!IsPlausibleId(IdKind::Episode, cid)) return Failed(ApiFailure::NotFound);

  const ApiAnswer play = FetchApiPlayInfo(client, keys, IdKind::Video, bvidTail, cid);
  if (!play.ok()) return Failed(play.failure);
  ApiItem item;
  item.cid = cid;
  item.fileTitle = data.GetText("data.title");
  item.fileLabel = PartLabel(data, "data.pages", part);
  item.partCount = std::max(1, data.ArrayCount("data.pages"));
  item.title = TitleWithPart(item.fileTitle, item.fileLabel);
  item.description = data.GetText("data.desc");
  item.coverAddress = data.GetText("data.pic");
  item.playInfo = play.document;
  return item;
}

ApiItem LookUpEpisodeThroughApis(const ApiClient& client, const Text& epId) {
  const ApiAnswer season = FetchSeason(client, epId, {});
  if (!season.ok()) return Failed(season.failure);
  const std::string entry = EpisodePath(season.document, epId);
  if (entry.empty()) return Failed(ApiFailure::NotFound);
  const JsonDocument& data = season.document;

  const Text cid = IdText(data, entry + ".cid");
  if (!IsPlausibleId(IdKind::Episode, cid)) return Failed(ApiFailure::NotFound);
  const ApiAnswer play = FetchApiPlayInfo(client, ProgramWbiKeys(), IdKind::Episode, epId, cid);
  if (!play.ok()) return Failed(play.failure);
  ApiItem item;
  item.cid = cid;
  const Text titleFormat = TitleFormat(data.GetText(entry + ".title"));
  item.episodeLine = titleFormat + Texts().fullWidthColon + data.GetText(entry + ".long_title");
  item.title = data.GetText("result.title");
  item.description = data.GetText("result.evaluate");
  item.coverAddress = data.GetText("result.cover");
  // Older answers write the cover without its scheme, as the pages do.
  if (StartsWith(item.coverAddress, "//")) item.coverAddress = "https:" + item.coverAddress;
  item.fileTitle = item.title;
  item.fileLabel = titleFormat;
  item.playInfo = play.document;
  return item;
}

}  // namespace bv
