/*
 * Runs a fake site on the local machine: an HTTP server produces the answers, and a relay in front
 * of it records the requests. Clients use the relay's port through origin_, and the server passes
 * GET and POST requests to Dispatch. Dispatch tries the registered handlers first, then the files,
 * then the built-in pages and APIs. The items, files, handlers, accepted session and request log
 * are shared between the test and the serving threads under mutex_, so content can be added while
 * the site is running.
 */
#include "fake_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake_site_pages.h"
#include "lookup/page_state.h"
#include "play_info.h"
#include "test_gzip.h"

namespace bv::test {

using Json = nlohmann::ordered_json;

namespace {

// Strips spaces only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The body is gzipped whatever the request's Accept-Encoding says, so a client must be able to
// unpack it.
void SendPage(ServerResponse& response, const std::string& page, int status,
              const std::vector<std::string>& setCookies) {
  response.status = status;
  for (const auto& cookie : setCookies) response.SetHeader("Set-Cookie", cookie);
  response.SetHeader("Content-Encoding", "gzip");
  response.SetContent(GzipCompress(page), "text/html; charset=utf-8");
}

}  // namespace

// Only the first "=" splits an item, so "a=x=y" gives "x=y" for a. With duplicates the last one
// wins. A missing name gives nullopt, whereas "a=" gives an empty string.
std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name) {
  std::optional<std::string> value;
  std::size_t start = 0;
  // After the last item, start becomes size() + 1 and ends the loop: for "a=1", end is 3 and start
  // becomes 4.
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

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket never listens and is closed, so connections are refused as long as no other program takes
// that port.
std::string UnreachableOrigin() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  // Kept as the fallback when the socket, the bind or the port query fails.
  int port = 9;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

FakeSite::FakeSite() : FakeSite("127.0.0.1") {}

// As the site's servers answer: no Nagle delay. The body follows the header block
// in a second small write, which otherwise waited for the relay's delayed
// acknowledgement, 40 ms added to every answer that a client's time includes.
FakeSite::FakeSite(const std::string& host) : server_(HttpServerOptions{.tcpNoDelay = true}) {
  // The lambda holds a bare this, so the server must be stopped before the members it uses are
  // destroyed.
  const auto dispatch = [this](const ServerRequest& request, ServerResponse& response) {
    Dispatch(request, response);
  };
  // One catch-all route per method means that items and handlers added later need no route of
  // their own.
  server_.Get(".*", dispatch);
  server_.Post(".*", dispatch);
  const int serverPort = server_.Start("127.0.0.1");
  if (serverPort <= 0) throw std::runtime_error("fake site: no port on 127.0.0.1");
  try {
    // Comes after the server's start because the relay needs its port to forward to.
    relay_ = std::make_unique<RecordingRelay>(
        serverPort,
        [this](RecordedRequest request) {
          std::lock_guard lock(mutex_);
          requests_.push_back(std::move(request));
        },
        host);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the server already started has to
    // be stopped here.
    server_.Stop();
    throw;
  }
  // Names the relay's port, not serverPort, which would bypass the recording.
  origin_ = "http://" + host + ":" + std::to_string(relay_->port());
}

FakeSite::~FakeSite() {
  // The relay first: closing its connections ends the server's kept-alive ones.
  relay_.reset();
  server_.Stop();
}

// The id is stored without "BV": "1BK411W75W" is served at /video/BV1BK411W75W. Adding the same id
// again replaces the item.
void FakeSite::AddVideo(const VideoItem& item) {
  std::lock_guard lock(mutex_);
  videos_[item.id] = item;
}

void FakeSite::AddEpisode(const EpisodeItem& item) {
  std::lock_guard lock(mutex_);
  episodes_[item.epId] = item;
}

// One session is accepted at a time, and a later call replaces it. Until the first call every
// visitor counts as signed out.
void FakeSite::AcceptSession(const std::string& sessdata) {
  std::lock_guard lock(mutex_);
  acceptedSession_ = sessdata;
}

// The path must match the whole request path. A file hides a built-in page at the same path, but a
// handler whose prefix matches comes before it.
void FakeSite::AddFile(const std::string& path, std::string bytes, std::string contentType) {
  std::lock_guard lock(mutex_);
  files_[path] = {std::move(bytes), std::move(contentType)};
}

// Handlers are tried in the order added and the first matching prefix wins, so a narrower prefix
// must be registered before a broader one.
void FakeSite::AddHandler(const std::string& prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.emplace_back(prefix, std::move(handler));
}

// Gives the page text directly, with no HTTP request, compression or log entry. An unknown id
// gives the error page.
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

// Compares whole paths, not prefixes, and returns copies in recorded order, so later requests do
// not disturb the caller's list.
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

void FakeSite::Dispatch(const ServerRequest& request, ServerResponse& response) {
  // Copies are taken under the lock and used after it is released. A slow handler would otherwise
  // hold up all other requests, and the copy stays valid if handlers_ grows meanwhile.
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
    response.SetContent(file->first, file->second.c_str());
    return;
  }

  const std::string& path = request.path;
  constexpr std::string_view kVideo = "/video/BV";
  constexpr std::string_view kEpisode = "/bangumi/play/ep";
  // What follows the prefix is the id, so "/bangumi/play/ep317772" looks up "317772". Extra text
  // such as a trailing slash becomes part of the id, and the lookup then fails.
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
    response.SetContent("not found", "text/plain");
  }
}

void FakeSite::ServeVideoPage(const std::string& id, const ServerRequest& request,
                              ServerResponse& response) {
  const std::string cookieHeader = request.Header("Cookie");
  std::lock_guard lock(mutex_);
  const auto found = videos_.find(id);
  // An unknown id and an item shaped as Error look the same to the client: status 404, the error
  // page and no cookies.
  if (found == videos_.end() || found->second.shape == VideoPageShape::Error) {
    SendPage(response, ErrorPage(), 404, {});
    return;
  }
  // The page is built while the lock is held, because found points into videos_.
  SendPage(response, BuildVideoPage(found->second, cookieHeader), 200, found->second.setCookies);
}

void FakeSite::ServeEpisodePage(const std::string& epId, const ServerRequest& request,
                                ServerResponse& response) {
  const std::string cookieHeader = request.Header("Cookie");
  std::lock_guard lock(mutex_);
  const auto found = episodes_.find(epId);
  if (found == episodes_.end() || found->second.shape == EpisodePageShape::Error) {
    SendPage(response, ErrorPage(), 404, {});
    return;
  }
  SendPage(response, BuildEpisodePage(found->second, cookieHeader), 200, found->second.setCookies);
}

// A signed-out visitor is told so by code -101 in the body; the HTTP status is not changed here.
void FakeSite::ServeMyInfo(const ServerRequest& request, ServerResponse& response) {
  const auto sessdata = CookieValue(request.Header("Cookie"), "SESSDATA");
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    // The server library hands over header values percent-decoded.
    accepted = sessdata && acceptedSession_ && *sessdata == DecodeUrlPath(*acceptedSession_);
  }
  const Json answer = accepted
                          ? Json{{"code", 0},
                                 {"message", "0"},
                                 {"ttl", 1},
                                 {"data", {{"mid", 9824766}, {"name", "测试用户"}, {"level", 5}}}}
                          : Json{{"code", -101}, {"message", "账号未登录"}, {"ttl", 1}};
  response.SetContent(answer.dump(), "application/json; charset=utf-8");
}

void FakeSite::ServePlayUrl(const ServerRequest& request, ServerResponse& response) {
  const std::string cid = request.Param("cid");
  const std::string bvid = request.Param("bvid");
  // Stays -1 when qn is missing, not a number or too large, and then normally matches no listed
  // quality.
  int qn = -1;
  try {
    qn = std::stoi(request.Param("qn"));
  } catch (const std::exception&) {
  }

  // The error answer stands unless cid, bvid and quality all match an item.
  std::string answer = PlayUrlErrorJson();
  {
    std::lock_guard lock(mutex_);
    const auto answerFrom = [&](const std::map<int, std::string>& playInfos) {
      if (const auto found = playInfos.find(qn); found != playInfos.end()) answer = found->second;
    };
    // Item ids lack the "BV" that the request carries, so it is added for the comparison; episodes
    // store the full bvid.
    for (const auto& [id, item] : videos_)
      if (item.cid == cid && "BV" + item.id == bvid) answerFrom(item.playInfoByQuality);
    // Runs even after a video has matched, so an episode with the same cid, bvid and quality
    // overrides it.
    for (const auto& [id, item] : episodes_)
      if (item.cid == cid && item.bvid == bvid) answerFrom(item.playInfoByQuality);
  }
  response.SetContent(answer, "application/json; charset=utf-8");
}

// Every item made here shares cid 5005, so play address requests tell them apart by bvid alone.
VideoItem SimpleVideo(const std::string& id, const std::string& title) {
  VideoItem item;
  item.id = id;
  item.cid = "5005";
  item.title = title;
  return item;
}

}  // namespace bv::test
