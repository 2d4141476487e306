#include "fake_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "lookup/page_state.h"
#include "play_info.h"
#include "test_gzip.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A number when the text is all digits (as the site writes ids), else a string.
Json NumberOrText(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
      text.size() < 16)
    return std::stoll(text);
  return text;
}

// The site's state serializer writes every "/" as \u002F; no "/" occurs in JSON
// syntax outside strings, so the whole text can be rewritten.
std::string EscapeSlashes(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c == '/')
      out += "\\u002F";
    else
      out += c;
  }
  return out;
}

// The quality whose play information the page embeds.
int PageQuality(const std::map<int, std::string>& playInfos, int pageQuality,
                const std::string& cookieHeader) {
  if (const auto cookie = CookieValue(cookieHeader, "CURRENT_QUALITY")) {
    try {
      const int wanted = std::stoi(*cookie);
      if (playInfos.count(wanted) != 0) return wanted;
    } catch (const std::exception&) {
    }
  }
  if (playInfos.count(pageQuality) != 0) return pageQuality;
  return playInfos.empty() ? 0 : playInfos.rbegin()->first;
}

std::string EmbeddedPlayInfo(const std::map<int, std::string>& playInfos, int quality) {
  const auto found = playInfos.find(quality);
  return found == playInfos.end() ? std::string("{}") : found->second;
}

const std::string kPageHead =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>";

// Closes the state script the way the site does; the extraction stops at its start.
const std::string kStateTail =
    ";(function(){var s;(s=document.currentScript||document.scripts[document.scripts.length-1])"
    ".parentNode.removeChild(s);}());</script>";

const std::string kPageFoot =
    "<div id=\"app\"></div><script src=\"//s1.hdslb.com/bfs/static/player/main.js\"></script>"
    "</body></html>";

std::string ErrorPage() {
  return kPageHead +
         "出错啦! - bilibili.com</title></head><body><div class=\"error-panel\">"
         "<h2>404</h2><p>你要找的页面不存在</p></div></body></html>";
}

std::string RemovedNotice() {
  return "<div class=\"error-container\"><p class=\"error-text\">啊叻？视频不见了？</p></div>";
}

std::string VideoState(const VideoItem& item) {
  const Json owner{{"mid", 9824766}, {"name", "测试UP主"}, {"face", ""}};
  Json videoData{
      {"bvid", "BV" + item.id},
      {"aid", NumberOrText(item.aid)},
      {"videos", 1},
      {"tid", 17},
      {"tname", "单机游戏"},
      {"pic", item.pic},
      {"title", item.title},
      {"pubdate", 1600000000},
      {"desc", item.desc},
      {"duration", 216},
      {"owner", owner},
      {"cid", NumberOrText(item.cid)},
      {"pages",
       Json::array({Json{{"cid", NumberOrText(item.cid)}, {"page", 1}, {"part", item.title}}})}};
  if (item.danmakuCount)
    videoData["stat"] = {{"aid", NumberOrText(item.aid)},
                         {"view", 52013},
                         {"danmaku", *item.danmakuCount},
                         {"reply", 311},
                         {"favorite", 1024},
                         {"coin", 512},
                         {"share", 64},
                         {"like", 2048}};
  const Json state{
      {"aid", NumberOrText(item.aid)}, {"bvid", "BV" + item.id}, {"p", 1}, {"episode", ""},
      {"videoData", videoData},        {"upData", owner}};
  return EscapeSlashes(state.dump());
}

std::string BuildVideoPage(const VideoItem& item, const std::string& cookieHeader) {
  if (item.shape == VideoPageShape::Error) return ErrorPage();
  std::string page = kPageHead + item.title + "_哔哩哔哩_bilibili</title></head><body>";
  if (item.removedNotice) page += RemovedNotice();
  // The marker is the tail of the mobile redirect and report scripts.
  page += "<script>!function(){var e;/(iPhone|Android|Mobile)/i.test(navigator.userAgent)&&(e=";
  page += VideoPageMarker;
  page += "window.__BILI_REPORT__={\"spm_prefix\":\"333.788\"}</script><script>";
  if (item.shape == VideoPageShape::WithPlayInfo) {
    const int quality = PageQuality(item.playInfoByQuality, item.pageQuality, cookieHeader);
    page += "window.__playinfo__=" + EmbeddedPlayInfo(item.playInfoByQuality, quality) +
            "</script><script>";
  }
  for (int i = 0; i < item.extraScripts; ++i)
    page += "window.__EXTRA_" + std::to_string(i) + "__={\"n\":" + std::to_string(i) +
            "}</script><script>";
  page += "window.__INITIAL_STATE__=" + VideoState(item);
  page += item.shape == VideoPageShape::NoEndMarker ? std::string("</script>") : kStateTail;
  return page + kPageFoot;
}

std::string EpisodeState(const EpisodeItem& item) {
  const Json epInfo{{"id", NumberOrText(item.epId)},
                    {"aid", NumberOrText(item.aid)},
                    {"bvid", item.bvid},
                    {"cid", NumberOrText(item.cid)},
                    {"title", "1"},
                    {"titleFormat", item.titleFormat},
                    {"longTitle", item.longTitle},
                    {"badge", ""}};
  const Json mediaInfo{{"id", 28231846},
                       {"ssId", NumberOrText(item.seasonId)},
                       {"title", item.seriesTitle},
                       {"evaluate", item.evaluate},
                       {"cover", item.cover},
                       {"type", 1}};
  const Json state{{"epInfo", epInfo}, {"epList", Json::array({epInfo})}, {"mediaInfo", mediaInfo}};
  return EscapeSlashes(state.dump());
}

std::string BuildEpisodePage(const EpisodeItem& item, const std::string& cookieHeader) {
  if (item.shape == EpisodePageShape::Error) return ErrorPage();
  std::string page = kPageHead + item.seriesTitle + "_番剧_bilibili</title></head><body>";
  page += "<script>";
  page += EpisodePageMarker;
  page += "{\"hasPay\":false,\"vipInfo\":{\"status\":0}}</script><script>";
  if (item.shape == EpisodePageShape::Standard) {
    const int quality = PageQuality(item.playInfoByQuality, item.pageQuality, cookieHeader);
    page += "window.__playinfo__=" + EmbeddedPlayInfo(item.playInfoByQuality, quality) +
            "</script><script>";
  }
  if (item.shape != EpisodePageShape::StateOnly)
    page += "window.__BILI_CONFIG__={\"show_bv\":true}</script><script>";
  page += "window.__INITIAL_STATE__=" + EpisodeState(item) + kStateTail;
  return page + kPageFoot;
}

void SendPage(httplib::Response& response, const std::string& page, int status,
              const std::vector<std::string>& setCookies) {
  response.status = status;
  for (const auto& cookie : setCookies) response.set_header("Set-Cookie", cookie);
  response.set_header("Content-Encoding", "gzip");
  response.set_content(GzipCompress(page), "text/html; charset=utf-8");
}

}  // namespace

std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name) {
  std::optional<std::string> value;
  std::size_t start = 0;
  while (start <= cookieHeader.size()) {
    auto end = cookieHeader.find(';', start);
    if (end == std::string_view::npos) end = cookieHeader.size();
    const std::string_view item = TrimBlanks(cookieHeader.substr(start, end - start));
    const auto equals = item.find('=');
    if (equals != std::string_view::npos && TrimBlanks(item.substr(0, equals)) == name)
      value = std::string(item.substr(equals + 1));
    start = end + 1;
  }
  return value;
}

std::string UnreachableOrigin() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 9;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

FakeSite::FakeSite() : FakeSite("127.0.0.1") {}

FakeSite::FakeSite(const std::string& host) {
  const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    Dispatch(request, response);
  };
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  // As the site's servers answer: no Nagle delay. The body follows the header block
  // in a second small write, which otherwise waited for the relay's delayed
  // acknowledgement, 40 ms added to every answer that a client's time includes.
  server_.set_tcp_nodelay(true);
  const int serverPort = server_.bind_to_any_port("127.0.0.1");
  if (serverPort <= 0) throw std::runtime_error("fake site: no port on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only works once the loop runs; the socket already accepts connections.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  try {
    relay_ = std::make_unique<RecordingRelay>(
        serverPort,
        [this](RecordedRequest request) {
          std::lock_guard lock(mutex_);
          requests_.push_back(std::move(request));
        },
        host);
  } catch (...) {
    server_.stop();
    thread_.join();
    throw;
  }
  origin_ = "http://" + host + ":" + std::to_string(relay_->port());
}

FakeSite::~FakeSite() {
  // The relay first: closing its connections ends the server's kept-alive ones.
  relay_.reset();
  server_.stop();
  thread_.join();
}

void FakeSite::AddVideo(const VideoItem& item) {
  std::lock_guard lock(mutex_);
  videos_[item.id] = item;
}

void FakeSite::AddEpisode(const EpisodeItem& item) {
  std::lock_guard lock(mutex_);
  episodes_[item.epId] = item;
}

void FakeSite::AcceptSession(const std::string& sessdata) {
  std::lock_guard lock(mutex_);
  acceptedSession_ = sessdata;
}

void FakeSite::AddFile(const std::string& path, std::string bytes, std::string contentType) {
  std::lock_guard lock(mutex_);
  files_[path] = {std::move(bytes), std::move(contentType)};
}

void FakeSite::AddHandler(const std::string& prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.emplace_back(prefix, std::move(handler));
}

std::string FakeSite::VideoPageText(const std::string& id, const std::string& cookieHeader) const {
  std::lock_guard lock(mutex_);
  const auto found = videos_.find(id);
  return found == videos_.end() ? ErrorPage() : BuildVideoPage(found->second, cookieHeader);
}

std::string FakeSite::EpisodePageText(const std::string& epId,
                                      const std::string& cookieHeader) const {
  std::lock_guard lock(mutex_);
  const auto found = episodes_.find(epId);
  return found == episodes_.end() ? ErrorPage() : BuildEpisodePage(found->second, cookieHeader);
}

std::vector<RecordedRequest> FakeSite::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeSite::RequestsTo(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : requests_)
    if (request.path == path) matching.push_back(request);
  return matching;
}

void FakeSite::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void FakeSite::Dispatch(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  std::optional<std::pair<std::string, std::string>> file;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [prefix, candidate] : handlers_)
      if (request.path.rfind(prefix, 0) == 0) {
        handler = candidate;
        break;
      }
    if (const auto found = files_.find(request.path); found != files_.end()) file = found->second;
  }
  if (handler) {
    handler(request, response);
    return;
  }
  if (file) {
    response.set_content(file->first, file->second.c_str());
    return;
  }

  const std::string& path = request.path;
  constexpr std::string_view kVideo = "/video/BV";
  constexpr std::string_view kEpisode = "/bangumi/play/ep";
  if (path.rfind(kVideo, 0) == 0) {
    ServeVideoPage(path.substr(kVideo.size()), request, response);
  } else if (path.rfind(kEpisode, 0) == 0) {
    ServeEpisodePage(path.substr(kEpisode.size()), request, response);
  } else if (path == "/x/space/myinfo") {
    ServeMyInfo(request, response);
  } else if (path == "/x/player/playurl") {
    ServePlayUrl(request, response);
  } else {
    response.status = 404;
    response.set_content("not found", "text/plain");
  }
}

void FakeSite::ServeVideoPage(const std::string& id, const httplib::Request& request,
                              httplib::Response& response) {
  const std::string cookieHeader = request.get_header_value("Cookie");
  std::lock_guard lock(mutex_);
  const auto found = videos_.find(id);
  if (found == videos_.end() || found->second.shape == VideoPageShape::Error) {
    SendPage(response, ErrorPage(), 404, {});
    return;
  }
  SendPage(response, BuildVideoPage(found->second, cookieHeader), 200, found->second.setCookies);
}

void FakeSite::ServeEpisodePage(const std::string& epId, const httplib::Request& request,
                                httplib::Response& response) {
  const std::string cookieHeader = request.get_header_value("Cookie");
  std::lock_guard lock(mutex_);
  const auto found = episodes_.find(epId);
  if (found == episodes_.end() || found->second.shape == EpisodePageShape::Error) {
    SendPage(response, ErrorPage(), 404, {});
    return;
  }
  SendPage(response, BuildEpisodePage(found->second, cookieHeader), 200, found->second.setCookies);
}

void FakeSite::ServeMyInfo(const httplib::Request& request, httplib::Response& response) {
  const auto sessdata = CookieValue(request.get_header_value("Cookie"), "SESSDATA");
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    // The server library hands over header values percent-decoded.
    accepted = sessdata && acceptedSession_ &&
               *sessdata == httplib::detail::decode_url(*acceptedSession_, false);
  }
  const Json answer = accepted
                          ? Json{{"code", 0},
                                 {"message", "0"},
                                 {"ttl", 1},
                                 {"data", {{"mid", 9824766}, {"name", "测试用户"}, {"level", 5}}}}
                          : Json{{"code", -101}, {"message", "账号未登录"}, {"ttl", 1}};
  response.set_content(answer.dump(), "application/json; charset=utf-8");
}

void FakeSite::ServePlayUrl(const httplib::Request& request, httplib::Response& response) {
  const std::string cid = request.get_param_value("cid");
  const std::string bvid = request.get_param_value("bvid");
  int qn = -1;
  try {
    qn = std::stoi(request.get_param_value("qn"));
  } catch (const std::exception&) {
  }

  std::string answer = PlayUrlErrorJson();
  {
    std::lock_guard lock(mutex_);
    const auto answerFrom = [&](const std::map<int, std::string>& playInfos) {
      if (const auto found = playInfos.find(qn); found != playInfos.end()) answer = found->second;
    };
    for (const auto& [id, item] : videos_)
      if (item.cid == cid && "BV" + item.id == bvid) answerFrom(item.playInfoByQuality);
    for (const auto& [id, item] : episodes_)
      if (item.cid == cid && item.bvid == bvid) answerFrom(item.playInfoByQuality);
  }
  response.set_content(answer, "application/json; charset=utf-8");
}

VideoItem SimpleVideo(const std::string& id, const std::string& title) {
  VideoItem item;
  item.id = id;
  item.cid = "5005";
  item.title = title;
  return item;
}

}  // namespace bv::test
