#include "lookup/api_item.h"

#include <algorithm>
#include <string>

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
  return Utf8ToAnsi("\xE7\xAC\xAC") + title + Utf8ToAnsi("\xE8\xAF\x9D");
}

// The play URL for the reference's cid, read into the item.
Result<void> LoadPlay(ApiItem& item, const ApiClient& client, WbiKeyCache& keys, IdKind kind,
                      const Text& itemId) {
  Result<ApiDocument> play =
      FetchApiPlayInfo(client, keys, kind, itemId, item.reference.cid.Text());
  if (!play) return Fail(std::move(play).error());
  Result<PlayAnswer> read = ReadPlayAnswer(play->body);
  if (!read) return Fail(std::move(read).error());
  item.playBody = std::move(play->body);
  item.play = std::move(*read);
  return {};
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

Result<ApiDocument> FetchApiPlayInfo(const ApiClient& client, WbiKeyCache& keys, IdKind kind,
                                     const Text& itemId, const Text& cid) {
  if (kind == IdKind::Episode) return FetchEpisodePlayUrl(client, itemId, cid, kAskedQuality);
  return FetchVideoPlayUrl(client, keys, "BV" + itemId, cid, kAskedQuality);
}

Result<ApiItem> LookUpVideoThroughApis(const ApiClient& client, WbiKeyCache& keys,
                                       const Text& bvidTail, int part) {
  Result<ApiDocument> view = FetchView(client, "BV" + bvidTail, {});
  if (!view) return Fail(std::move(view).error());
  Result<ItemReference> reference = ReadViewReference(view->body, part);
  if (!reference) return Fail(std::move(reference).error());

  ApiItem item;
  item.reference = std::move(*reference);
  if (Result<void> loaded = LoadPlay(item, client, keys, IdKind::Video, bvidTail); !loaded)
    return Fail(std::move(loaded).error());
  const JsonDocument& data = view->document;
  item.fileTitle = data.GetText("data.title");
  item.fileLabel = PartLabel(data, "data.pages", part);
  item.partCount = std::max(1, data.ArrayCount("data.pages"));
  item.title = TitleWithPart(item.fileTitle, item.fileLabel);
  item.description = data.GetText("data.desc");
  item.coverAddress = data.GetText("data.pic");
  return item;
}

Result<ApiItem> LookUpEpisodeThroughApis(const ApiClient& client, const Text& epId) {
  Result<ApiDocument> season = FetchSeason(client, epId, {});
  if (!season) return Fail(std::move(season).error());
  Result<SeasonEpisode> episode = ReadSeasonEpisode(season->body, epId);
  if (!episode) return Fail(std::move(episode).error());
  // A trailer of the extras may have no cid: no play URL is asked for cid 0.
  if (episode->reference.cid.Empty()) return Fail(FailureKind::NotFound, "the episode has no cid");

  ApiItem item;
  item.reference = std::move(episode->reference);
  if (Result<void> loaded = LoadPlay(item, client, ProgramWbiKeys(), IdKind::Episode, epId);
      !loaded)
    return Fail(std::move(loaded).error());
  const JsonDocument& data = season->document;
  const Text titleFormat = TitleFormat(Utf8ToAnsi(episode->title));
  item.episodeLine = titleFormat + Texts().fullWidthColon + Utf8ToAnsi(episode->longTitle);
  item.title = data.GetText("result.title");
  item.description = data.GetText("result.evaluate");
  item.coverAddress = data.GetText("result.cover");
  // Older answers write the cover without its scheme, as the pages do.
  if (StartsWith(item.coverAddress, "//")) item.coverAddress = "https:" + item.coverAddress;
  item.fileTitle = item.title;
  item.fileLabel = titleFormat;
  return item;
}

}  // namespace bv
