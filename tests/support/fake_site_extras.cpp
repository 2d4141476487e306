/*
 * Adds player information, subtitle files and danmaku lists to a FakeSite, all answered from one
 * State behind a mutex. AddItem stores an item under its cid and each subtitle body under its
 * path; the player endpoint later builds the same paths into the addresses it hands out, so a
 * client can follow them to the bodies. The same comments are served in two forms, as protobuf
 * segments and as a deflated XML list. The handlers share ownership of the State and therefore
 * don't depend on the lifetime of the FakeSiteExtras object.
 */
#include "fake_site_extras.h"

#include <zlib.h>

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "extras/danmaku.pb.h"
#include "fake_site_api.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

// The handlers and AddItem lock the mutex before they touch the maps. The origin is set once,
// before the handlers are installed.
struct FakeSiteExtras::State {
  std::mutex mutex;
  std::string origin;
  std::map<std::string, FakePlayerItem> byCid;
  std::map<std::string, std::string> bodies;  // path → subtitle body
};

namespace {

using State = FakeSiteExtras::State;

// Leaves the HTTP status alone: errors sent through here show only in the body's code.
void SendJson(ServerResponse& response, const Json& answer) {
  response.SetContent(answer.dump(), "application/json; charset=utf-8");
}

// Raw deflate, without a zlib header: how the site sends the XML list.
std::string RawDeflate(const std::string& text) {
  // Zeroed so that zlib finds null allocator fields and uses its own allocator.
  z_stream stream{};
  // Negative window bits select raw deflate, here with the full 32 KB window.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound needs the initialized stream. Its size is enough for the whole output, which is
  // why a single deflate call with Z_FINISH suffices below; the string is then cut to the bytes
  // written.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Host(const State& state) {
  return state.origin.substr(state.origin.find("://") + 1);  // "//127.0.0.1:port"
}

// Builds the data object of the player answer. The item's aid and cid must be decimal text, as
// std::stoll throws otherwise.
Json PlayerData(const FakePlayerItem& item, const State& state) {
  Json subtitles = Json::array();
  // Above 2^53, so a reader that goes through a double loses digits and needs id_str. Counting
  // restarts with each answer, which gives a track the same id every time.
  std::uint64_t id = 1234567890123456789ull;
  int index = 0;
  // An item that needs a login lists no tracks and sets need_login_subtitle instead.
  for (const FakeSubtitle& track : item.needLogin ? std::vector<FakeSubtitle>{} : item.subtitles) {
    // Must stay the same as the key built in AddItem. The index runs over both kinds of track: for
    // cid 5005, a plain track and then an AI one give /bfs/subtitle/5005_0.json and
    // /bfs/ai_subtitle/prod/5005_1.json.
    const std::string path = "/bfs/" + std::string(track.ai ? "ai_subtitle/prod/" : "subtitle/") +
                             item.cid + "_" + std::to_string(index++) + ".json";
    subtitles.push_back(Json{
        {"id", id},
        {"id_str", std::to_string(id)},
        {"lan", track.lan},
        {"lan_doc", track.lanDoc},
        {"is_lock", !track.ai},
        {"type", track.ai ? 1 : 0},
        {"ai_type", 0},
        {"ai_status", track.ai ? 2 : 0},
        {"subtitle_url", Host(state) + path + "?auth_key=1725003260-0a1b2c-0-5d41402abc4b2a76"}});
    ++id;
  }
  Json points = Json::array();
  for (const FakeViewPoint& point : item.viewPoints)
    points.push_back(Json{{"type", 2},
                          {"from", point.from},
                          {"to", point.to},
                          {"content", point.content},
                          {"imgUrl", ""},
                          {"logoUrl", ""}});
  return Json{{"aid", std::stoll(item.aid)},
              {"bvid", "BV1xx411c7XX"},
              {"cid", std::stoll(item.cid)},
              {"need_login_subtitle", item.needLogin},
              {"subtitle",
               {{"allow_submit", true},
                {"lan", "zh-CN"},
                {"lan_doc", "中文（中国）"},
                {"subtitles", subtitles}}},
              {"view_points", points},
              {"last_play_time", 0}};
}

std::string Segment(const FakePlayerItem& item, int index) {
  bvsave::danmaku::DmSegMobileReply reply;
  for (const FakeDanmaku& comment : item.danmaku) {
    // Segments count from 1 and span six minutes each: 359999 ms falls into segment 1, 360000 ms
    // into segment 2.
    if (comment.progressMs / 360000 + 1 != index) continue;
    auto* element = reply.add_elems();
    element->set_id(std::stoll(comment.id));
    element->set_idstr(comment.id);
    element->set_progress(static_cast<int>(comment.progressMs));
    element->set_mode(comment.mode);
    element->set_fontsize(comment.fontSize);
    element->set_color(comment.color);
    element->set_content(comment.content);
    element->set_midhash("0a1b2c3d");
    element->set_ctime(1584268892);
  }
  return reply.SerializeAsString();  // an empty segment is an empty body
}

std::string XmlList(const FakePlayerItem& item) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com"
      "</chatserver><chatid>" +
      item.cid +
      "</chatid><mission>0</mission><maxlimit>1500</maxlimit><state>0</state>"
      "<real_name>0</real_name><source>e-r</source>";
  for (const FakeDanmaku& comment : item.danmaku) {
    char time[32];
    // Milliseconds become seconds with five decimals: 1500 gives 1.50000.
    std::snprintf(time, sizeof time, "%.5f", static_cast<double>(comment.progressMs) / 1000);
    // The attribute is positional, so the order of its fields matters. Its fixed time and user
    // hash are those of Segment, so both forms describe the same comments.
    xml += "<d p=\"" + std::string(time) + "," + std::to_string(comment.mode) + "," +
           std::to_string(comment.fontSize) + "," + std::to_string(comment.color) +
           ",1584268892,0,0a1b2c3d," + comment.id + ",10\">" + comment.content + "</d>";
  }
  return RawDeflate(xml + "</i>");
}

// The pointer leads into the map, so it may be used only while the caller holds the mutex.
const FakePlayerItem* Find(const State& state, const std::string& cid) {
  const auto found = state.byCid.find(cid);
  return found == state.byCid.end() ? nullptr : &found->second;
}

void Install(FakeSite& site, const std::shared_ptr<State>& state) {
  site.AddHandler("/x/player/wbi/v2", [state](const ServerRequest& request,
                                              ServerResponse& response) {
    std::lock_guard lock(state->mutex);
    // Checks against the header's default keys; keys set through FakeSiteApi::SetKeys don't reach
    // this endpoint. The signature comes first, so an unsigned request for an unknown item gets
    // -403, not -400.
    if (!WbiSignatureValid(request.target))
      return SendJson(response, Json{{"code", -403}, {"message", "访问权限不足"}, {"ttl", 1}});
    const FakePlayerItem* item = Find(*state, request.Param("cid"));
    if (!item || item->aid != request.Param("aid"))
      return SendJson(response, Json{{"code", -400}, {"message", "请求错误"}, {"ttl", 1}});
    // This code alone comes with a voucher in data; the other refusals below carry just code and
    // message.
    if (item->playerRefusal == -352)
      return SendJson(response, Json{{"code", -352},
                                     {"message", "风控校验失败"},
                                     {"ttl", 1},
                                     {"data", {{"v_voucher", "voucher_0a1b2c3d"}}}});
    if (item->playerRefusal != 0)
      return SendJson(response,
                      Json{{"code", item->playerRefusal}, {"message", "请求错误"}, {"ttl", 1}});
    SendJson(response,
             Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", PlayerData(*item, *state)}});
  });
  // Shared by both subtitle prefixes. The bodies are keyed by path without the query, and auth_key
  // has to be present but its value isn't compared.
  const auto serveBody = [state](const ServerRequest& request, ServerResponse& response) {
    std::lock_guard lock(state->mutex);
    const auto found = state->bodies.find(request.path);
    if (found == state->bodies.end() || request.Param("auth_key").empty()) {
      response.status = 404;
      return;
    }
    response.SetContent(found->second, "application/json");
  };
  site.AddHandler("/bfs/subtitle/", serveBody);
  site.AddHandler("/bfs/ai_subtitle/", serveBody);
  site.AddHandler(
      "/x/v2/dm/web/seg.so", [state](const ServerRequest& request, ServerResponse& response) {
        std::lock_guard lock(state->mutex);
        const FakePlayerItem* item = Find(*state, request.Param("oid"));
        if (!item || item->refuseSegments)
          return SendJson(response, Json{{"code", -101}, {"message", "账号未登录"}, {"ttl", 1}});
        // std::stoi throws when segment_index isn't a number. An index past the last comment gives
        // an empty body with status 200, not an error.
        response.SetContent(Segment(*item, std::stoi(request.Param("segment_index"))),
                            "application/octet-stream");
      });
  site.AddHandler("/x/v1/dm/list.so",
                  [state](const ServerRequest& request, ServerResponse& response) {
                    std::lock_guard lock(state->mutex);
                    // refuseSegments isn't consulted here, so the XML list stays available when
                    // the segments are refused.
                    const FakePlayerItem* item = Find(*state, request.Param("oid"));
                    if (!item) {
                      response.status = 404;
                      return;
                    }
                    response.SetContent(XmlList(*item), "text/xml");
                  });
}

}  // namespace

FakeSiteExtras::FakeSiteExtras(FakeSite& site) : state_(std::make_shared<State>()) {
  // Set before Install, because PlayerData builds the subtitle addresses from it.
  state_->origin = site.origin();
  Install(site, state_);
}

// Replaces an item with the same cid. Bodies are stored even for an item that needs a login, and
// bodies of earlier tracks stay unless a new one has the same path.
void FakeSiteExtras::AddItem(const FakePlayerItem& item) {
  std::lock_guard lock(state_->mutex);
  state_->byCid[item.cid] = item;
  int index = 0;
  for (const FakeSubtitle& track : item.subtitles)
    state_->bodies["/bfs/" + std::string(track.ai ? "ai_subtitle/prod/" : "subtitle/") + item.cid +
                   "_" + std::to_string(index++) + ".json"] = track.body;
}

// Wraps the cues in a fixed style. The body starts as an explicit array, so no cues give [] and
// not null.
std::string SubtitleBodyJson(const std::vector<FakeCue>& cues) {
  Json body = Json::array();
  for (const FakeCue& cue : cues)
    body.push_back(
        Json{{"from", cue.from}, {"to", cue.to}, {"location", 2}, {"content", cue.content}});
  return Json{{"font_size", 0.4},        {"font_color", "#FFFFFF"},
              {"background_alpha", 0.5}, {"background_color", "#9C27B0"},
              {"Stroke", "none"},        {"body", body}}
      .dump();
}

}  // namespace bv::test
