/*
 * Answers JSON API, short-link and page requests on a FakeSite from one State that the handlers
 * and the FakeSiteApi object share. The constructor registers a handler per API route; it locks
 * the State, gives a refusal if one is set for the route, and otherwise calls the route's Serve
 * function, which looks up an item and wraps it in the endpoint's envelope. AddVideo and
 * AddEpisode store the item first and then register its page handler, which reads the State again
 * at request time. The signature check uses the same keys that nav hands out, so a client has to
 * read nav before it can sign a play-URL request.
 */
#include "fake_site_api.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lookup/page_state.h"
#include "lookup/wbi_sign.h"
#include "signed_query.h"
#include "test_gzip.h"
#include "test_text.h"
#include "util/percent_encoding.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

// The mutex guards all the other fields. The Serve functions take a State whose mutex the calling
// handler already holds, so they must not lock it again.
struct FakeSiteApi::State {
  std::mutex mutex;
  std::map<std::string, ApiVideo> videos;      // by bvid
  std::map<std::string, ApiEpisode> episodes;  // by ep id
  std::map<std::string, std::string> shortLinks;
  std::map<std::string, Refusal> refusals;
  std::string imgKey = kImgKey;
  std::string subKey = kSubKey;
};

namespace {

using State = FakeSiteApi::State;

// Empty text becomes 0. std::stoll is needed because ids such as 35306865840 exceed 32 bits; it
// throws on text that doesn't start with a number.
Json Number(const std::string& digits) {
  return digits.empty() ? Json(0) : Json(std::stoll(digits));
}

// The body's code is mirrored in the bili-status-code header, with 0 when the body has none. The
// answer must be a JSON object, since value() throws on other types.
void SendJson(ServerResponse& response, const Json& answer, int status = 200) {
  response.status = status;
  response.SetHeader("bili-status-code", std::to_string(answer.value("code", 0)));
  response.SetContent(answer.dump(), "application/json; charset=utf-8");
}

// The HTTP status stays 200: the failure shows in the body's code and in the mirrored header.
void SendError(ServerResponse& response, int code, const std::string& message) {
  SendJson(response, Json{{"code", code}, {"message", message}, {"ttl", 1}});
}

// True when the refusal was sent.
bool SendRefusal(ServerResponse& response, Refusal refusal) {
  const Json voucher{{"v_voucher", "voucher_2f6e0c8a-1b7d-4e55-9a3c-0d4b8e7f6a21"}};
  switch (refusal) {
    case Refusal::None:
      return false;
    case Refusal::Http412:
      // The one refusal that changes the HTTP status too; the others arrive as a 200 answer.
      SendJson(response,
               Json{{"code", -412}, {"message", "请求被拦截"}, {"ttl", 1}, {"data", nullptr}}, 412);
      return true;
    case Refusal::Code412:
      SendError(response, -412, "request was banned");
      return true;
    case Refusal::Code352:
      SendJson(response,
               Json{{"code", -352}, {"message", "风控校验失败"}, {"ttl", 1}, {"data", voucher}});
      return true;
    case Refusal::Code799:
      SendError(response, -799, "请求过于频繁，请稍后再试");
      return true;
    case Refusal::Voucher:
      // Code and message are those of a success, so a client can notice this refusal only by
      // looking into data.
      SendJson(response, Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", voucher}});
      return true;
  }
  // Reached only with a value outside the enumerators; it counts as no refusal.
  return false;
}

// Checks w_rid over the query as sent: its pairs but w_rid, sorted by key, joined,
// followed by the mixing key.
bool SignatureValid(const std::string& target, const State& state) {
  // Passes the current keys instead of the defaults in the header, so that SetKeys takes effect on
  // the next check.
  return WbiSignatureValid(target, state.imgKey, state.subKey);
}

}  // namespace

// Defined outside the unnamed namespace because other files call it through the header.
bool WbiSignatureValid(const std::string& target, const std::string& imgKey,
                       const std::string& subKey) {
  // The order of the conditions matters: the optional is tested before it is dereferenced. A query
  // without wts or with an empty signature fails before any hash is computed.
  const std::optional<SignedQuery> query = ReadSignedQuery(target);
  return query && query->Has("wts=") && !query->signature.empty() &&
         query->signature == Md5Hex(query->Joined() + WbiMixinKey(imgKey, subKey));
}

namespace {

// A qn that std::stoi can't read, empty text included, counts as 0. PlayInfoFor then falls back to
// the highest quality unless the item has an entry for 0.
int AskedQuality(const ServerRequest& request) {
  try {
    return std::stoi(request.Param("qn"));
  } catch (const std::exception&) {
    return 0;
  }
}

// The asked quality's play information, else the best one.
std::string PlayInfoFor(const std::map<int, std::string>& playInfos, int quality) {
  // The map is sorted by quality, so rbegin() is the highest. With entries 16 and 80, asking for
  // 64 gives the text of 80; an empty map gives an empty string.
  if (const auto found = playInfos.find(quality); found != playInfos.end()) return found->second;
  return playInfos.empty() ? std::string() : playInfos.rbegin()->second;
}

// The result counts from 1. Unreadable or out-of-range numbers give part 1: with three parts, p=3
// gives 3, while p=0 and p=4 give 1.
int PartNumber(const ServerRequest& request, std::size_t parts) {
  try {
    const int part = std::stoi(request.Param("p"));
    if (part >= 1 && static_cast<std::size_t>(part) <= parts) return part;
  } catch (const std::exception&) {
  }
  return 1;
}

// Builds the data object of the view answer, which VideoPage also embeds as videoData, so a change
// here shows in both places. Each part lasts 2 seconds and the total follows from that: three
// parts give 6.
Json ViewData(const ApiVideo& video) {
  Json pages = Json::array();
  for (std::size_t i = 0; i < video.parts.size(); ++i)
    pages.push_back(Json{{"cid", Number(video.parts[i].cid)},
                         {"page", i + 1},
                         {"from", "vupload"},
                         {"part", video.parts[i].title},
                         {"duration", 2},
                         {"vid", ""},
                         {"weblink", ""},
                         {"dimension", {{"width", 320}, {"height", 240}, {"rotate", 0}}}});
  Json subtitles = Json::array();
  // std::stoull rather than std::stoll, because a 19-digit id can exceed the signed 64-bit maximum
  // of 9223372036854775807. id_str keeps the text as given.
  for (const std::string& id : video.subtitleIds)
    subtitles.push_back(Json{{"id", std::stoull(id)},
                             {"lan", "zh-CN"},
                             {"lan_doc", "中文（中国）"},
                             {"is_lock", false},
                             {"subtitle_url", ""},
                             {"type", 0},
                             {"id_str", id},
                             {"ai_type", 0},
                             {"ai_status", 0}});
  // blankBvid empties the bvid in the answer only; ServeView still finds the video by its real
  // one. The top-level cid is that of the first part, or 0 without parts.
  Json data{{"bvid", video.blankBvid ? std::string() : video.bvid},
            {"aid", Number(video.aid)},
            {"videos", video.parts.size()},
            {"pic", video.pic},
            {"title", video.title},
            {"desc", video.desc},
            {"pubdate", 1600000000},
            {"state", 0},
            {"duration", 2 * video.parts.size()},
            {"owner", {{"mid", 122541}, {"name", "测试UP主"}, {"face", ""}}},
            {"cid", video.parts.empty() ? Json(0) : Number(video.parts[0].cid)},
            {"pages", pages},
            {"subtitle", {{"allow_submit", false}, {"list", subtitles}}}};
  // The text must be valid JSON, or parse throws. season_id is copied from the collection's own id
  // so that the two agree.
  if (!video.ugcSeason.empty()) {
    data["ugc_season"] = Json::parse(video.ugcSeason);
    data["season_id"] = data["ugc_season"]["id"];
  }
  return data;
}

std::string EscapeSlashes(const std::string& json) {
  std::string out;
  for (const char c : json) out += c == '/' ? std::string("\\u002F") : std::string(1, c);
  return out;
}

// Builds the page for a part number counted from 1, as PartNumber returns it. StateLess leaves
// early with no state at all; the other two shapes share the rest and differ in the play
// information.
std::string VideoPage(const ApiVideo& video, int part) {
  std::string page = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>" +
                     video.title + "_哔哩哔哩_bilibili</title></head><body>";
  if (video.page == ApiPageShape::StateLess)
    return page +
           "<script id=\"__NEXT_DATA__\" type=\"application/json\">{\"props\":{}}</script>"
           "<div id=\"app\"></div></body></html>";
  page += "<script>!function(){var e;/(iPhone|Android|Mobile)/i.test(navigator.userAgent)&&(e=";
  page += VideoPageMarker;
  page += "window.__BILI_REPORT__={\"spm_prefix\":\"333.788\"}</script><script>";
  // Quality 0 asks for the highest one, as the page has no qn. The index needs a video with at
  // least one part, since PartNumber returns 1 even for none.
  if (video.page == ApiPageShape::Classic)
    page += "window.__playinfo__=" + PlayInfoFor(video.parts[part - 1].playInfoByQuality, 0) +
            "</script><script>";
  const Json state{{"aid", Number(video.aid)},
                   {"bvid", video.bvid},
                   {"p", part},
                   {"videoData", ViewData(video)}};
  // Only the JSON is escaped. The script tail that follows it directly must keep its slashes, or
  // the script element would not be closed.
  page += "window.__INITIAL_STATE__=" + EscapeSlashes(state.dump()) +
          ";(function(){var s;(s=document.currentScript).parentNode.removeChild(s);}());</script>";
  return page + "</body></html>";
}

// The page carries no ids and no play information, just the series title, so a client has to get
// the rest from the season and play-URL endpoints.
std::string EpisodePage(const ApiEpisode& episode) {
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>" +
         episode.seriesTitle +
         "_番剧_bilibili</title></head><body><script id=\"__NEXT_DATA__\" "
         "type=\"application/json\">{\"props\":{\"pageProps\":{}}}</script></body></html>";
}

// Compresses whatever the request accepts; the header and the compressed body belong together.
void SendPage(ServerResponse& response, const std::string& page) {
  response.SetHeader("Content-Encoding", "gzip");
  response.SetContent(GzipCompress(page), "text/html; charset=utf-8");
}

// The show title is composed from the other two: title "1" and long title "瞒天过海" give "第1话 瞒天过海".
Json EpisodeJson(const ApiEpisode& episode) {
  return Json{{"id", Number(episode.epId)},
              {"ep_id", Number(episode.epId)},
              {"aid", Number(episode.aid)},
              {"bvid", episode.bvid},
              {"cid", Number(episode.cid)},
              {"title", episode.title},
              {"long_title", episode.longTitle},
              {"show_title", "第" + episode.title + "话 " + episode.longTitle},
              {"badge", ""},
              {"status", 2},
              {"cover", episode.cover},
              {"duration", 2000}};
}

// bvid takes precedence: aid is compared only when bvid is empty, so a wrong bvid gives -404 even
// next to a correct aid.
void ServeView(State& state, const ServerRequest& request, ServerResponse& response) {
  const std::string bvid = request.Param("bvid");
  const std::string aid = request.Param("aid");
  if (bvid.empty() && aid.empty()) return SendError(response, -400, "请求错误");
  for (const auto& [key, video] : state.videos)
    if ((!bvid.empty() && video.bvid == bvid) || (bvid.empty() && video.aid == aid))
      return SendJson(response,
                      Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", ViewData(video)}});
  SendError(response, -404, "啥都木有");
}

// The keys travel as the file names of two image addresses, and a client cuts them out. They come
// along even though the code is -101, so a client must read data despite that code.
void ServeNav(const State& state, ServerResponse& response) {
  const std::string folder = "https://i0.hdslb.com/bfs/wbi/";
  const Json keys{{"img_url", folder + state.imgKey + ".png"},
                  {"sub_url", folder + state.subKey + ".png"}};
  SendJson(response, Json{{"code", -101},
                          {"message", "账号未登录"},
                          {"ttl", 1},
                          {"data", {{"isLogin", false}, {"wbi_img", keys}}}});
}

// A wrong signature is answered with the code-0 voucher, before any parameter is looked at. The
// cast drops SendRefusal's bool so that a void function can return the call.
void ServeSignedPlayUrl(State& state, const ServerRequest& request, ServerResponse& response) {
  if (!SignatureValid(request.target, state)) return (void)SendRefusal(response, Refusal::Voucher);
  const std::string bvid = request.Param("bvid");
  const std::string cid = request.Param("cid");
  if (cid.empty()) return SendError(response, -400, "请求错误");
  // bvid and cid must belong to the same video; a cid of some other video ends in -404.
  for (const auto& [key, video] : state.videos)
    for (const auto& part : video.parts)
      if (video.bvid == bvid && part.cid == cid) {
        // The stored text goes out unchanged and brings its own envelope. It bypasses SendJson, so
        // no bili-status-code header is set here.
        response.SetContent(PlayInfoFor(part.playInfoByQuality, AskedQuality(request)),
                            "application/json; charset=utf-8");
        return;
      }
  SendError(response, -404, "啥都木有");
}

// Works in two steps: one episode is found by ep_id, or by season_id when ep_id is empty, and then
// all stored episodes of its season are listed.
void ServeSeason(State& state, const ServerRequest& request, ServerResponse& response) {
  const std::string epId = request.Param("ep_id");
  const std::string seasonId = request.Param("season_id");
  const ApiEpisode* found = nullptr;
  for (const auto& [key, episode] : state.episodes)
    if ((!epId.empty() && episode.epId == epId) ||
        (epId.empty() && !seasonId.empty() && episode.seasonId == seasonId)) {
      found = &episode;
      break;
    }
  if (found == nullptr) return SendError(response, -404, "啥都木有");
  Json episodes = Json::array();
  // The map is sorted by id as text, so the list follows text order: "100" comes before "99".
  for (const auto& [key, episode] : state.episodes)
    if (episode.seasonId == found->seasonId) episodes.push_back(EpisodeJson(episode));
  const Json result{{"season_id", Number(found->seasonId)},
                    {"title", found->seriesTitle},
                    {"season_title", found->seriesTitle},
                    {"type", 1},
                    {"evaluate", found->evaluate},
                    {"cover", found->cover},
                    {"episodes", episodes},
                    {"section", Json::array()},
                    {"user_status", {{"area_limit", 0}, {"login", 0}, {"pay", 0}}}};
  SendJson(response, Json{{"code", 0}, {"message", "success"}, {"result", result}});
}

void ServeEpisodePlayUrl(State& state, const ServerRequest& request, ServerResponse& response) {
  const auto found = state.episodes.find(request.Param("ep_id"));
  if (found == state.episodes.end() || found->second.cid != request.Param("cid"))
    return SendError(response, -404, "啥都木有");
  // Checked after the lookup, so an unknown episode or a wrong cid gives -404 even when a code is
  // set.
  if (found->second.playUrlCode != 0)
    return SendError(response, found->second.playUrlCode, found->second.playUrlMessage);
  // The stored text is a whole envelope whose data object moves under "result":
  // {"code":0,"data":{"durl":[]}} gives a result with durl and type FLV. parse throws on empty
  // text, so the episode needs play information unless playUrlCode is set.
  Json result = Json::parse(PlayInfoFor(found->second.playInfoByQuality, AskedQuality(request)))
                    .value("data", Json::object());
  result["code"] = 0;
  result["is_preview"] = 0;
  result["type"] = result.contains("durl") ? "FLV" : "DASH";
  SendJson(response, Json{{"code", 0}, {"message", "success"}, {"result", result}});
}

}  // namespace

FakeSiteApi::FakeSiteApi(FakeSite& site) : site_(site), state_(std::make_shared<State>()) {
  using Serve = void (*)(State&, const ServerRequest&, ServerResponse&);
  // Plain function pointers with one signature; the lambda adapts ServeNav, which needs no
  // request.
  const std::pair<const char*, Serve> routes[] = {
      {"/x/web-interface/view", ServeView},
      {"/x/web-interface/nav",
       [](State& s, const ServerRequest&, ServerResponse& r) { ServeNav(s, r); }},
      {"/x/player/wbi/playurl", ServeSignedPlayUrl},
      {"/pgc/view/web/season", ServeSeason},
      {"/pgc/player/web/playurl", ServeEpisodePlayUrl},
  };
  for (const auto& [path, serve] : routes) {
    // The path is copied into a std::string to serve as the key into refusals. Refusals therefore
    // go by the route's path, not by the request's.
    site_.AddHandler(path, [state = state_, path = std::string(path), serve = serve](
                               const ServerRequest& request, ServerResponse& response) {
      // Held until the answer is complete, so SetKeys, Refuse and AddVideo take effect between
      // requests and not within one.
      std::lock_guard lock(state->mutex);
      const auto refusal = state->refusals.find(path);
      if (refusal != state->refusals.end() && SendRefusal(response, refusal->second)) return;
      serve(*state, request, response);
    });
  }
  site_.AddHandler("/b23/", [state = state_](const ServerRequest& request,
                                             ServerResponse& response) {
    std::lock_guard lock(state->mutex);
    // Drops the five characters of "/b23/": "/b23/abc" looks up "abc".
    const auto found = state->shortLinks.find(request.path.substr(5));
    if (found == state->shortLinks.end()) {
      response.status = 404;
      return;
    }
    response.status = 302;
    response.SetHeader("Location", found->second);
    response.SetContent("<a href=\"" + found->second + "\">Found</a>.", "text/html; charset=utf-8");
  });
}

// The lock ends before AddHandler, so the site is not entered with the State's mutex held. The
// video is stored first, so the handler finds it from its first request on.
void FakeSiteApi::AddVideo(const ApiVideo& video) {
  {
    std::lock_guard lock(state_->mutex);
    state_->videos[video.bvid] = video;
  }
  site_.AddHandler(
      "/video/" + video.bvid,
      [state = state_, bvid = video.bvid](const ServerRequest& request, ServerResponse& response) {
        std::lock_guard lock(state->mutex);
        // Looked up anew for each request, so adding the same bvid again changes the page although
        // the handler registered first still answers. at() finds the entry because videos are
        // replaced but not removed.
        const ApiVideo& found = state->videos.at(bvid);
        SendPage(response, VideoPage(found, PartNumber(request, found.parts.size())));
      });
}

// Handlers match by prefix and the first match wins, so of two ids where one begins with the
// other, the longer must be added first: ep 123 before ep 12.
void FakeSiteApi::AddEpisode(const ApiEpisode& episode) {
  {
    std::lock_guard lock(state_->mutex);
    state_->episodes[episode.epId] = episode;
  }
  site_.AddHandler(
      "/bangumi/play/ep" + episode.epId,
      [state = state_, epId = episode.epId](const ServerRequest&, ServerResponse& response) {
        std::lock_guard lock(state->mutex);
        SendPage(response, EpisodePage(state->episodes.at(epId)));
      });
}

// The code is what follows "/b23/", without a slash in front. Adding it again replaces the target.
void FakeSiteApi::AddShortLink(const std::string& code, const std::string& location) {
  std::lock_guard lock(state_->mutex);
  state_->shortLinks[code] = location;
}

// Both keys change under one lock, so neither nav nor a signature check sees a new key paired with
// an old one.
void FakeSiteApi::SetKeys(const std::string& imgKey, const std::string& subKey) {
  std::lock_guard lock(state_->mutex);
  state_->imgKey = imgKey;
  state_->subKey = subKey;
}

// The path must equal a route of the constructor's table to have an effect. Refusal::None brings
// the normal answers back.
void FakeSiteApi::Refuse(const std::string& path, Refusal refusal) {
  std::lock_guard lock(state_->mutex);
  state_->refusals[path] = refusal;
}

ApiEpisode SampleApiEpisode() {
  ApiEpisode episode;
  episode.epId = "606591";
  episode.seasonId = "42290";
  episode.aid = "300876247";
  episode.bvid = "BV1pf4y1o7Kj";
  episode.cid = "35306865840";
  episode.title = "1";
  episode.longTitle = U8(u8"瞒天过海");
  episode.seriesTitle = U8(u8"名侦探");
  return episode;
}

}  // namespace bv::test
