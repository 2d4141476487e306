#include "lookup/list_reader.h"

#include <time.h>

#include <set>
#include <utility>

#include "lookup/list_exchange.h"

namespace bv {
namespace {

// No real list has more pages at the site's page sizes; a forged "more" must not
// keep a reader going for ever.
constexpr int kMostPages = 2000;

constexpr std::string_view kWwwReferer = "https://www.bilibili.com/";

std::string SpaceReferer(const std::string& mid, std::string_view page) {
  return "https://space.bilibili.com/" + mid + std::string(page);
}

// The pages of a list are read as they come; this keeps what the selection asks
// for, drops repeats (a list that changes while it is read can repeat an entry
// across pages, and a fallback starts over), and says when reading may stop.
class Collector {
 public:
  Collector(const ListSelection& selection, ListContents& contents, bool newestFirst)
      : selection_(selection), contents_(contents), newestFirst_(newestFirst) {}

  // False when no further page is needed.
  bool Take(ListPage page) {
    if (contents_.title.empty()) contents_.title = std::move(page.title);
    if (contents_.total < 0) contents_.total = page.total;
    for (SkippedEntry& skipped : page.skipped)
      if (seen_.insert("skipped:" + skipped.id + skipped.title).second)
        contents_.skipped.push_back(std::move(skipped));
    bool older = false;
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
      ListEntry& entry = page.entries[i];
      if (!seen_.insert(Key(entry)).second) continue;
      if (Full()) {
        contents_.stoppedEarly = true;
        return false;
      }
      if (!Selected(entry)) {
        ++contents_.outsideSelection;
        older = older ||
                (selection_.since && entry.published > 0 && entry.published < *selection_.since);
        continue;
      }
      contents_.entries.push_back(std::move(entry));
    }
    if (newestFirst_ && older) {
      // Newest first: everything after an entry older than the first day is older too.
      contents_.stoppedEarly = page.more;
      return false;
    }
    if (Full() && page.more) {
      contents_.stoppedEarly = true;
      return false;
    }
    return page.more;
  }

 private:
  static std::string Key(const ListEntry& entry) {
    if (!entry.epId.empty()) return "ep" + entry.epId;
    return entry.bvid.empty() ? "av" + entry.aid : entry.bvid;
  }
  bool Full() const { return selection_.limit > 0 && contents_.entries.size() >= selection_.limit; }
  bool Selected(const ListEntry& entry) const {
    if (!selection_.since && !selection_.until) return true;
    if (entry.published <= 0) return false;
    if (selection_.since && entry.published < *selection_.since) return false;
    if (selection_.until && entry.published > *selection_.until) return false;
    return true;
  }

  const ListSelection& selection_;
  ListContents& contents_;
  const bool newestFirst_;
  std::set<std::string> seen_;
};

// What a refusal of a list means to its reader: "访问权限不足" on a list is a
// private one, not a region.
Failure ListFailure(Failure failure) {
  if (failure.kind == FailureKind::RegionOrPayment) {
    failure.kind = FailureKind::Login;
    failure.message =
        "the list is private (" + failure.message + "): only its owner, logged in, can read it";
  }
  return failure;
}

// One paced request read by `read`; refusals of risk control are handed back.
template <class Reader>
auto AskOnce(ListClient& client, const ListRequest& request, Reader&& read)
    -> decltype(read(std::string_view())) {
  Result<std::string> body = FetchListBody(client, request);
  if (!body) return Fail(std::move(body).error());
  return read(std::string_view(*body));
}

// The same, waiting out refusals of risk control as the pacer says.
template <class Reader>
auto AskPaced(ListClient& client, const ListRequest& request, Reader&& read)
    -> decltype(read(std::string_view())) {
  for (;;) {
    auto answer = AskOnce(client, request, read);
    if (answer) {
      client.pacer.AfterSuccess();
      return answer;
    }
    if (answer.error().kind != FailureKind::RiskControl)
      return Fail(ListFailure(std::move(answer).error()));
    if (Result<void> retry = client.pacer.AfterRefusal(answer.error(), client.stop); !retry)
      return Fail(std::move(retry).error());
  }
}

using PageAddress = std::string (*)(const ListAddress&, const std::string& apiOrigin, int page);

Result<void> ReadPages(ListClient& client, Collector& collector, const ListAddress& address,
                       PageAddress addressOf, const std::string& referer,
                       Result<ListPage> (*read)(std::string_view), int firstPage = 1) {
  for (int page = firstPage; page < firstPage + kMostPages; ++page) {
    Result<ListPage> answer =
        AskPaced(client, {addressOf(address, client.apiOrigin, page), referer}, read);
    if (!answer) return Fail(std::move(answer).error());
    if (!collector.Take(std::move(*answer))) return {};
  }
  return {};
}

std::string FavouritesPage(const ListAddress& a, const std::string& api, int page) {
  return api + "/x/v3/fav/resource/list?media_id=" + a.id + "&ps=20&pn=" + std::to_string(page) +
         "&platform=web";
}
std::string UploadsFallbackPage(const ListAddress& a, const std::string& api, int page) {
  return api + "/x/series/recArchivesByKeywords?mid=" + a.id +
         "&keywords=&ps=100&pn=" + std::to_string(page) + "&orderby=pubdate";
}
std::string CollectionPage(const ListAddress& a, const std::string& api, int page) {
  return api + "/x/polymer/web-space/seasons_archives_list?mid=" + a.ownerMid +
         "&season_id=" + a.id + "&page_num=" + std::to_string(page) +
         "&page_size=30&sort_reverse=false";
}
std::string SeriesPage(const ListAddress& a, const std::string& api, int page) {
  return api + "/x/series/archives?mid=" + a.ownerMid + "&series_id=" + a.id +
         "&pn=" + std::to_string(page) + "&ps=20&sort=desc&only_normal=true";
}

// The signed search, page by page; when the site refuses it even with a fresh key,
// the unsigned list of the same uploads takes over (repeats are dropped).
Result<void> ReadUploads(ListClient& client, Collector& collector, ListContents& contents) {
  const ListAddress& address = contents.address;
  const std::string referer = SpaceReferer(address.id, "/video");
  for (int page = 1; page <= kMostPages; ++page) {
    std::vector<QueryParameter> parameters = {
        {"mid", address.id}, {"ps", "30"}, {"pn", std::to_string(page)}, {"order", "pubdate"}};
    for (QueryParameter& extra : SpacePageParameters()) parameters.push_back(std::move(extra));
    Result<ListPage> answer = Fail(FailureKind::Internal, "not asked");
    for (int attempt = 0; attempt < 2; ++attempt) {
      Result<std::string> url = SignedListAddress(client, "/x/space/wbi/arc/search", parameters);
      if (!url) return Fail(ListFailure(std::move(url).error()));
      answer = AskOnce(client, {*url, referer}, ReadUploadsPage);
      const FailureKind kind = answer ? FailureKind::Internal : answer.error().kind;
      // A stale key reads as risk control or as "no access": one more try, fresh.
      if (kind != FailureKind::RiskControl && kind != FailureKind::RegionOrPayment) break;
      client.mixinKey.clear();
    }
    if (!answer) {
      const FailureKind kind = answer.error().kind;
      if (kind != FailureKind::RiskControl && kind != FailureKind::RegionOrPayment)
        return Fail(ListFailure(std::move(answer).error()));
      contents.notes.push_back("the signed list of uploads was refused (" + answer.error().message +
                               "); read on from the unsigned one");
      return ReadPages(client, collector, address, UploadsFallbackPage, referer, ReadArchivesPage);
    }
    client.pacer.AfterSuccess();
    if (!collector.Take(std::move(*answer))) return {};
  }
  return {};
}

Result<void> ReadFavourites(ListClient& client, Collector& collector, ListContents& contents) {
  if (contents.address.kind == ListKind::DefaultFavourites) {
    Result<std::string> folder = AskPaced(
        client,
        {client.apiOrigin + "/x/v3/fav/folder/created/list-all?up_mid=" + contents.address.id,
         std::string(kWwwReferer)},
        ReadDefaultFolderId);
    if (!folder) return Fail(std::move(folder).error());
    contents.address.ownerMid = contents.address.id;
    contents.address.id = *folder;
  }
  return ReadPages(client, collector, contents.address, FavouritesPage, std::string(kWwwReferer),
                   ReadFavouritesPage);
}

Result<void> ReadOnePage(ListClient& client, Collector& collector, const ListRequest& request,
                         Result<ListPage> (*read)(std::string_view)) {
  Result<ListPage> page = AskPaced(client, request, read);
  if (!page) return Fail(std::move(page).error());
  collector.Take(std::move(*page));
  return {};
}

Result<void> ReadKind(ListClient& client, Collector& collector, ListContents& contents) {
  const ListAddress& a = contents.address;
  const std::string& api = client.apiOrigin;
  switch (a.kind) {
    case ListKind::Favourites:
    case ListKind::DefaultFavourites:
      return ReadFavourites(client, collector, contents);
    case ListKind::Uploads:
      return ReadUploads(client, collector, contents);
    case ListKind::Collection:
      return ReadPages(client, collector, a, CollectionPage,
                       SpaceReferer(a.ownerMid, "/lists/" + a.id + "?type=season"),
                       ReadArchivesPage);
    case ListKind::Series: {
      const std::string referer = SpaceReferer(a.ownerMid, "/lists/" + a.id + "?type=series");
      if (Result<void> meta =
              ReadOnePage(client, collector, {api + "/x/series/series?series_id=" + a.id, referer},
                          ReadSeriesMeta);
          !meta)
        return meta;
      return ReadPages(client, collector, a, SeriesPage, referer, ReadArchivesPage);
    }
    case ListKind::WatchLater: {
      Result<void> read =
          ReadOnePage(client, collector,
                      {api + "/x/v2/history/toview", std::string(kWwwReferer) + "watchlater/"},
                      ReadWatchLaterPage);
      if (!read && read.error().kind == FailureKind::Login)
        return Fail(FailureKind::Login,
                    "the watch-later list needs a login (" + read.error().message + ")");
      return read;
    }
    case ListKind::Season:
      return ReadOnePage(client, collector,
                         {api + "/pgc/view/web/season?season_id=" + a.id, std::string(kWwwReferer)},
                         ReadSeasonEpisodes);
  }
  return Fail(FailureKind::Internal, "an unknown kind of list");
}

std::string ViewAddress(const std::string& api, const std::string& video) {
  if (video.size() > 2 && (video.starts_with("av") || video.starts_with("AV")))
    return api + "/x/web-interface/view?aid=" + video.substr(2);
  return api + "/x/web-interface/view?bvid=" + video;
}

}  // namespace

Result<ListContents> ReadList(const ListAddress& address, const ListSelection& selection,
                              ListClient& client) {
  ListContents contents;
  contents.address = address;
  Collector collector(selection, contents, address.kind == ListKind::Uploads);
  if (Result<void> read = ReadKind(client, collector, contents); !read)
    return Fail(std::move(read).error());
  return contents;
}

Result<ListContents> ReadCollectionOf(const std::string& video, const ListSelection& selection,
                                      ListClient& client) {
  using Both = std::pair<std::optional<CollectionRef>, ListPage>;
  Result<Both> answer =
      AskPaced(client, {ViewAddress(client.apiOrigin, video), std::string(kWwwReferer)},
               [](std::string_view body) -> Result<Both> {
                 Result<std::optional<CollectionRef>> ref = ReadViewCollection(body);
                 if (!ref) return Fail(std::move(ref).error());
                 if (!*ref)
                   return Fail(FailureKind::NotFound, "the video belongs to no collection");
                 Result<ListPage> page = ReadViewCollectionEntries(body);
                 if (!page) return Fail(std::move(page).error());
                 return Both(std::move(*ref), std::move(*page));
               });
  if (!answer) return Fail(std::move(answer).error());
  ListContents contents;
  contents.address = {ListKind::Collection, answer->first->seasonId, answer->first->ownerMid, {}};
  Collector collector(selection, contents, false);
  collector.Take(std::move(answer->second));
  return contents;
}

std::string EntryItemInput(const ListEntry& entry) {
  if (!entry.epId.empty()) return "ep" + entry.epId;
  if (!entry.bvid.empty()) return entry.bvid;
  return "av" + entry.aid;
}

std::optional<std::int64_t> ParseListDate(std::string_view text, bool endOfDay) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (std::size_t j = starts[i]; j < starts[i] + lengths[i]; ++j) {
      if (text[j] < '0' || text[j] > '9') return std::nullopt;
      fields[i] = fields[i] * 10 + (text[j] - '0');
    }
  if (fields[0] < 1970 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31)
    return std::nullopt;
  std::tm day{};
  day.tm_year = fields[0] - 1900;
  day.tm_mon = fields[1] - 1;
  day.tm_mday = fields[2];
  day.tm_isdst = -1;
  const std::time_t start = std::mktime(&day);
  // mktime moves 31 February on to March: such a date is not a date.
  if (start == static_cast<std::time_t>(-1) || day.tm_mday != fields[2] ||
      day.tm_mon != fields[1] - 1)
    return std::nullopt;
  if (!endOfDay) return static_cast<std::int64_t>(start);
  std::tm next{};
  next.tm_year = fields[0] - 1900;
  next.tm_mon = fields[1] - 1;
  next.tm_mday = fields[2] + 1;
  next.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&next)) - 1;
}

std::string ListDateText(std::int64_t unixSeconds) {
  if (unixSeconds <= 0) return {};
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace bv
