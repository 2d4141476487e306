/*
 * Answers a fake site's list requests from lists that tests put in memory. The constructor
 * registers one handler per endpoint; a handler takes the shared state's mutex, turns away longer
 * paths, counts the request, lets a matching script answer in its place and otherwise calls the
 * endpoint's Serve function. The Serve functions find a list by an id in the query or by the
 * session cookie, and the paged ones cut out a page with Slice before wrapping it in the JSON
 * envelope. The Add and Set methods write the same state under the same mutex, so a list added
 * late shows up in the next request.
 */
#include "fake_site_lists.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fake_list_json.h"
#include "lookup/wbi_sign.h"
#include "signed_query.h"
#include "util/percent_encoding.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

namespace {

struct Folder {
  std::string title;
  std::vector<FakeListVideo> videos;
  // Empty when anyone may list the folder, otherwise the SESSDATA value a request must carry.
  std::string ownerSession;
};

// A collection or a series. The archive handlers compare `mid` with the request's, so the right id
// under the wrong owner is answered like an unknown one.
struct Owned {
  std::string mid, title;
  std::vector<FakeListVideo> videos;
};

// A run of refused requests on one path: with first 3 and count 2, requests 3 and 4 are refused
// and request 5 is served.
struct Script {
  int first = 0, count = 0;
  // When set, the HTML page is sent and `refusal` is not looked at.
  bool captcha = false;
  Refusal refusal = Refusal::None;
};

}  // namespace

// Held through a shared_ptr that each handler copies, so the lists live as long as the handlers
// do, even when the FakeSiteLists object goes first.
struct FakeSiteLists::State {
  std::mutex mutex;
  // Ids used as keys must be decimal text: the answers turn them into numbers with std::stoll,
  // which throws on text without leading digits.
  std::map<std::string, Folder> folders;                      // by mlid
  std::map<std::string, std::vector<std::string>> owners;     // mid → mlids
  std::map<std::string, std::vector<FakeListVideo>> uploads;  // by mid
  std::map<std::string, Owned> collections, series;           // by id
  // Empty until SetWatchLater is called; SessionIs never matches an empty session, so until then
  // each request gets -101.
  std::string watchLaterSession;
  std::vector<FakeListVideo> watchLater;
  // Refused requests are counted as well as served ones.
  std::map<std::string, int> counts;  // requests per path
  // Tried in the order they were added; the first one that covers the request's number wins.
  std::map<std::string, std::vector<Script>> scripts;
};

namespace {

using State = FakeSiteLists::State;
using list_json::ArchiveJson;
using list_json::FavouriteJson;
using list_json::Number;

// Keys come out in the order they were inserted, because Json is ordered_json. dump() throws on
// text that is not valid UTF-8, so titles have to be UTF-8.
void SendJson(ServerResponse& response, const Json& answer, int status = 200) {
  response.status = status;
  response.SetContent(answer.dump(), "application/json; charset=utf-8");
}

// The envelope of a successful answer. The Voucher refusal uses it too, so code 0 alone does not
// prove that the data holds a list.
Json Ok(Json data) {
  return Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", std::move(data)}};
}

// The HTTP status stays 200 and there is no "data" key; the failure shows only in "code".
void SendError(ServerResponse& response, int code, const std::string& message) {
  SendJson(response, Json{{"code", code}, {"message", message}, {"ttl", 1}});
}

// None shares the Http412 answer, so a script that carries None without the captcha flag still
// refuses.
void SendRefusal(ServerResponse& response, Refusal refusal) {
  const Json voucher{{"v_voucher", "voucher_2f6e0c8a-1b7d-4e55-9a3c-0d4b8e7f6a21"}};
  switch (refusal) {
    case Refusal::None:
    case Refusal::Http412:
      // Fails at both levels, HTTP status 412 and code -412, while Code412 below sends the same
      // code with status 200.
      return SendJson(
          response, Json{{"code", -412}, {"message", "请求被拦截"}, {"ttl", 1}, {"data", nullptr}},
          412);
    case Refusal::Code412:
      return SendError(response, -412, "request was banned");
    case Refusal::Code352:
      return SendJson(
          response,
          Json{{"code", -352}, {"message", "风控校验失败"}, {"ttl", 1}, {"data", voucher}});
    case Refusal::Code799:
      return SendError(response, -799, "请求过于频繁，请稍后再试");
    case Refusal::Voucher:
      // Code 0 with a voucher where the list should be: a client has to look into the data to
      // notice this refusal.
      return SendJson(response, Ok(voucher));
  }
}

// The status is left as it was, so a client can tell this page only by its content type or by a
// failed JSON parse.
void SendCaptcha(ServerResponse& response) {
  response.SetContent(
      "<!DOCTYPE html><html><head><title>验证码_哔哩哔哩</title></head><body><script>"
      "window._riskdata_ = {'v_voucher': 'voucher_0b1c'};</script></body></html>",
      "text/html; charset=utf-8");
}

// A missing, non-numeric or out-of-range value gives the fallback, since std::stoi throws on the
// last two. Text after leading digits is ignored, so "12x" reads as 12. Callers clamp page sizes
// themselves.
int IntParam(const ServerRequest& request, const char* name, int fallback) {
  try {
    return request.HasParam(name) ? std::stoi(request.Param(name)) : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// The slice of page `number` (1-based) of `size`.
std::pair<std::size_t, std::size_t> Slice(std::size_t total, int number, int size) {
  // With 45 items in pages of 20, page 3 gives 40 to 45 and page 4 gives 45 to 45, an empty slice.
  // Page 0 and negative pages count as page 1.
  const std::size_t from = std::min(total, static_cast<std::size_t>(std::max(0, number - 1)) *
                                               static_cast<std::size_t>(std::max(1, size)));
  return {from, std::min(total, from + static_cast<std::size_t>(std::max(1, size)))};
}

// An empty `session` matches nobody. ServeFavourites therefore tests for a public folder before it
// asks here.
bool SessionIs(const ServerRequest& request, const std::string& session) {
  const std::optional<std::string> value = CookieValue(request.Header("Cookie"), "SESSDATA");
  return !session.empty() && value && *value == session;
}

// w_rid over the query as sent, as the site checks it; the space page's
// parameters must be among the signed ones.
bool SignedWithSpaceParameters(const std::string& target) {
  const std::optional<SignedQuery> query = ReadSignedQuery(target);
  if (!query) return false;
  for (const char* needed : {"wts=", "dm_img_list=", "dm_img_str=", "dm_cover_img_str=",
                             "dm_img_inter=", "web_location="})
    if (!query->Has(needed)) return false;
  // The digest is taken over the joined parameters followed directly by the mixin key; an empty
  // signature is turned down before any hashing.
  return !query->signature.empty() &&
         query->signature == Md5Hex(query->Joined() + WbiMixinKey(kImgKey, kSubKey));
}

// An unknown folder is -404 whatever the session; only a folder that exists can answer -403.
void ServeFavourites(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.folders.find(request.Param("media_id"));
  if (found == state.folders.end()) return SendError(response, -404, "啥都木有");
  const Folder& folder = found->second;
  if (!folder.ownerSession.empty() && !SessionIs(request, folder.ownerSession))
    return SendError(response, -403, "访问权限不足");
  // A request for ps=50 still gets pages of 20, so a client must step by what it received and not
  // by what it asked for.
  const int size = std::clamp(IntParam(request, "ps", 20), 1, 20);
  const int number = IntParam(request, "pn", 1);
  const auto [from, to] = Slice(folder.videos.size(), number, size);
  Json medias = Json::array();
  for (std::size_t i = from; i < to; ++i) medias.push_back(FavouriteJson(folder.videos[i]));
  // "fid" is the id without its last two digits: 1234567 gives 12345.
  const Json info{{"id", std::stoll(found->first)},
                  {"fid", std::stoll(found->first) / 100},
                  {"mid", 9000001},
                  {"attr", 0},
                  {"title", folder.title},
                  {"media_count", folder.videos.size()}};
  // "has_more" compares the slice's end with the whole list: with 45 videos it is true on page 2,
  // which ends at 40, and false on page 3.
  SendJson(response, Ok(Json{{"info", info},
                             {"medias", medias.empty() ? Json(nullptr) : medias},
                             {"has_more", to < folder.videos.size()},
                             {"ttl", 1703349018}}));
}

// An owner without an entry gets code 0 with null data, not an error. The titles and counts are
// fixed here and not taken from `folders`, so an id may be listed without AddFavourites having
// been called for it.
void ServeFolders(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.owners.find(request.Param("up_mid"));
  if (found == state.owners.end()) return SendJson(response, Ok(nullptr));
  Json list = Json::array();
  for (std::size_t i = 0; i < found->second.size(); ++i)
    list.push_back(Json{{"id", std::stoll(found->second[i])},
                        {"fid", std::stoll(found->second[i]) / 100},
                        {"mid", std::stoll(found->first)},
                        {"attr", i == 0 ? 0 : 2},
                        {"title", i == 0 ? "默认收藏夹" : "folder"},
                        {"media_count", 0}});
  SendJson(response, Ok(Json{{"count", list.size()}, {"list", list}}));
}

// The signature is checked before the lookup, so an unsigned request gets -352 even for an unknown
// uploader. A signed one for an unknown uploader gets an empty list with count 0.
void ServeUploads(State& state, const ServerRequest& request, ServerResponse& response) {
  if (!SignedWithSpaceParameters(request.target)) return SendRefusal(response, Refusal::Code352);
  const auto found = state.uploads.find(request.Param("mid"));
  // A named vector, so that the reference below has an empty list to bind to until the answer is
  // sent.
  const std::vector<FakeListVideo> none;
  const std::vector<FakeListVideo>& videos = found == state.uploads.end() ? none : found->second;
  const int size = std::clamp(IntParam(request, "ps", 30), 1, 50);
  const int number = IntParam(request, "pn", 1);
  const auto [from, to] = Slice(videos.size(), number, size);
  Json vlist = Json::array();
  for (std::size_t i = from; i < to; ++i)
    vlist.push_back(Json{{"aid", Number(videos[i].aid)},
                         {"bvid", videos[i].bvid},
                         {"title", videos[i].title},
                         {"pic", "//i2.hdslb.com/bfs/archive/a.jpg"},
                         {"created", videos[i].published},
                         {"length", "05:16"},
                         {"mid", std::stoll(request.Param("mid"))}});
  // "count" is the size of the whole list, from which a client can work out the number of pages;
  // "ps" is the clamped size, not the requested one.
  SendJson(response, Ok(Json{{"list",
                              {{"tlist", {{"4", {{"tid", 4}, {"count", 72}, {"name", "游戏"}}}}},
                               {"vlist", vlist}}},
                             {"page", {{"pn", number}, {"ps", size}, {"count", videos.size()}}},
                             {"is_risk", false},
                             {"gaia_res_type", 0},
                             {"gaia_data", nullptr}}));
}

// recArchivesByKeywords, seasons_archives_list and series/archives share one shape.
void SendArchives(ServerResponse& response, const std::vector<FakeListVideo>& videos, int number,
                  int size, const Json& meta, bool spelledLong) {
  // Past the last page both arrays are empty while the code stays 0 and "total" keeps the full
  // size.
  const auto [from, to] = Slice(videos.size(), number, size);
  Json archives = Json::array();
  Json aids = Json::array();
  for (std::size_t i = from; i < to; ++i) {
    archives.push_back(ArchiveJson(videos[i]));
    aids.push_back(Number(videos[i].aid));
  }
  // Only the key names differ: ServeCollection asks for the long ones, the other callers for the
  // short ones.
  const Json page = spelledLong
                        ? Json{{"page_num", number}, {"page_size", size}, {"total", videos.size()}}
                        : Json{{"num", number}, {"size", size}, {"total", videos.size()}};
  Json data{{"aids", aids}, {"archives", archives}, {"page", page}};
  // A null meta leaves the key out instead of writing it as null.
  if (!meta.is_null()) data["meta"] = meta;
  SendJson(response, Ok(data));
}

// Serves the same lists as ServeUploads without a signature. "keywords" must be present, but its
// value filters nothing.
void ServeUploadsFallback(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.uploads.find(request.Param("mid"));
  if (!request.HasParam("keywords")) return SendError(response, -400, "请求错误");
  const std::vector<FakeListVideo> none;
  SendArchives(response, found == state.uploads.end() ? none : found->second,
               IntParam(request, "pn", 1), std::clamp(IntParam(request, "ps", 20), 1, 100), nullptr,
               false);
}

void ServeCollection(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.collections.find(request.Param("season_id"));
  if (found == state.collections.end() || found->second.mid != request.Param("mid"))
    return SendError(response, -404, "啥都木有");
  const Json meta{{"season_id", std::stoll(found->first)},
                  {"name", found->second.title},
                  {"cover", ""},
                  {"description", ""},
                  {"mid", std::stoll(found->second.mid)},
                  {"total", found->second.videos.size()}};
  // Collections read page_num and page_size, where the series and upload endpoints read pn and ps.
  SendArchives(response, found->second.videos, IntParam(request, "page_num", 1),
               std::clamp(IntParam(request, "page_size", 30), 1, 100), meta, true);
}

// Looks the series up by its id alone and returns the owner's mid, which ServeSeriesArchives then
// demands in the request.
void ServeSeriesMeta(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.series.find(request.Param("series_id"));
  if (found == state.series.end()) return SendError(response, -404, "啥都木有");
  SendJson(response, Ok(Json{{"meta",
                              {{"series_id", std::stoll(found->first)},
                               {"name", found->second.title},
                               {"description", ""},
                               {"mid", std::stoll(found->second.mid)},
                               {"total", found->second.videos.size()}}},
                             {"recent_aids", Json::array()}}));
}

void ServeSeriesArchives(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.series.find(request.Param("series_id"));
  if (found == state.series.end() || found->second.mid != request.Param("mid"))
    return SendError(response, -404, "啥都木有");
  SendArchives(response, found->second.videos, IntParam(request, "pn", 1),
               std::clamp(IntParam(request, "ps", 20), 1, 100), nullptr, false);
}

// Not paged: the owner gets the whole list in one answer.
void ServeWatchLater(State& state, const ServerRequest& request, ServerResponse& response) {
  if (!SessionIs(request, state.watchLaterSession)) return SendError(response, -101, "账号未登录");
  Json list = Json::array();
  for (const FakeListVideo& video : state.watchLater)
    list.push_back(Json{{"aid", Number(video.aid)},
                        {"bvid", video.bvid},
                        {"cid", Number(video.cid)},
                        {"videos", video.parts},
                        {"title", video.title},
                        {"pic", "http://i0.hdslb.com/bfs/archive/a.jpg"},
                        {"pubdate", video.published},
                        {"duration", 120},
                        {"owner", {{"mid", 9000001}, {"name", "UP"}}},
                        {"page", {{"cid", Number(video.cid)}, {"part", video.title}}},
                        {"progress", 0},
                        {"add_at", video.published + 10}});
  SendJson(response, Ok(Json{{"count", state.watchLater.size()}, {"list", list}}));
}

}  // namespace

FakeSiteLists::FakeSiteLists(FakeSite& site) : site_(site), state_(std::make_shared<State>()) {
  using Serve = void (*)(State&, const ServerRequest&, ServerResponse&);
  // The Serve functions share one signature, so a new endpoint needs just a function and a row
  // here.
  const std::pair<const char*, Serve> routes[] = {
      {"/x/v3/fav/resource/list", ServeFavourites},
      {"/x/v3/fav/folder/created/list-all", ServeFolders},
      {"/x/space/wbi/arc/search", ServeUploads},
      {"/x/series/recArchivesByKeywords", ServeUploadsFallback},
      {"/x/polymer/web-space/seasons_archives_list", ServeCollection},
      {"/x/series/series", ServeSeriesMeta},
      {"/x/series/archives", ServeSeriesArchives},
      {"/x/v2/history/toview", ServeWatchLater},
  };
  for (const auto& [path, serve] : routes) {
    site_.AddHandler(path, [state = state_, path = std::string(path), serve = serve](
                               const ServerRequest& request, ServerResponse& response) {
      // Held until the answer is written, so counting, choosing a script and serving are one step
      // for concurrent requests.
      std::lock_guard lock(state->mutex);
      // Handlers match by prefix: "/x/series/series" must not take "/x/series/seriesX".
      if (request.path != path) {
        // Returns before the count, so a stray longer path does not use up a number.
        response.status = 404;
        return;
      }
      // Counting starts at 1 and comes before the scripts: after a script with first 1 and count
      // 2, the third request is the first one served. Comparing the difference with `count` avoids
      // forming first + count, which could overflow for a large count.
      const int number = ++state->counts[path];
      for (const Script& script : state->scripts[path])
        if (number >= script.first && number - script.first < script.count)
          return script.captcha ? SendCaptcha(response) : SendRefusal(response, script.refusal);
      serve(*state, request, response);
    });
  }
}

// A second call with the same mlid replaces the folder; nothing is appended.
void FakeSiteLists::AddFavourites(const std::string& mlid, const std::string& title,
                                  std::vector<FakeListVideo> videos,
                                  const std::string& ownerSession) {
  std::lock_guard lock(state_->mutex);
  state_->folders[mlid] = {title, std::move(videos), ownerSession};
}

void FakeSiteLists::SetFolders(const std::string& ownerMid, const std::vector<std::string>& mlids) {
  std::lock_guard lock(state_->mutex);
  state_->owners[ownerMid] = mlids;
}

// Replaces the uploader's earlier list and feeds both the signed search and the unsigned fallback.
void FakeSiteLists::AddUploads(const std::string& mid, std::vector<FakeListVideo> videos) {
  std::lock_guard lock(state_->mutex);
  state_->uploads[mid] = std::move(videos);
}

// Keyed by the season id alone, so the same id under another mid replaces the first. Series have a
// map of their own and may reuse the id.
void FakeSiteLists::AddCollection(const std::string& mid, const std::string& seasonId,
                                  const std::string& title, std::vector<FakeListVideo> videos) {
  std::lock_guard lock(state_->mutex);
  state_->collections[seasonId] = {mid, title, std::move(videos)};
}

void FakeSiteLists::AddSeries(const std::string& mid, const std::string& seriesId,
                              const std::string& title, std::vector<FakeListVideo> videos) {
  std::lock_guard lock(state_->mutex);
  state_->series[seriesId] = {mid, title, std::move(videos)};
}

// There is one watch-later list per object: a second call replaces both the session and the
// videos.
void FakeSiteLists::SetWatchLater(const std::string& session, std::vector<FakeListVideo> videos) {
  std::lock_guard lock(state_->mutex);
  state_->watchLaterSession = session;
  state_->watchLater = std::move(videos);
}

// `path` must equal a route exactly to have any effect. Numbers count from installation, not from
// this call: after five requests, first 1 with count 3 refuses nothing.
void FakeSiteLists::RefuseRequests(const std::string& path, Refusal refusal, int first, int count) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[path].push_back({first, count, false, refusal});
}

// None is only a filler here, because the handler tests the captcha flag first.
void FakeSiteLists::CaptchaRequests(const std::string& path, int first, int count) {
  std::lock_guard lock(state_->mutex);
  state_->scripts[path].push_back({first, count, true, Refusal::None});
}

}  // namespace bv::test
