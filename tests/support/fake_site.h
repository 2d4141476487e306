#pragma once
// A stand-in for the video site on 127.0.0.1: video and episode pages (gzip, UTF-8,
// with the state texts after the real markers), the account and play-URL API, and
// static files such as covers. One server answers for SiteOrigin and ApiOrigin.
//
// The server starts in the constructor on an ephemeral port and stops in the
// destructor. Items may be added and changed while it runs; every method is
// thread-safe. Every request is recorded, head as sent, for the test to read: the
// origin is a RecordingRelay in front of the server.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_server.h"
#include "recording_relay.h"

namespace bv::test {

enum class VideoPageShape {
  WithPlayInfo,     // three state texts: report config, play info, page state
  WithoutPlayInfo,  // two: report config, page state
  NoEndMarker,      // the page state is not followed by the end marker: one
  Error,            // status 404, an HTML page without any marker
};

struct VideoItem {
  std::string id;                 // what follows "/video/BV" in the address, e.g. "1xK4y1s7Ab"
  std::string cid;                // decimal digits; written into the page state as a number
  std::string aid = "328506254";  // as cid; real aids reach 2^51
  std::string title, desc;        // UTF-8
  // The cover address as the site means it; the page writes every "/" of the page
  // state as \u002F, the way the site's serializer does.
  std::string pic;
  VideoPageShape shape = VideoPageShape::WithPlayInfo;
  // Extra `window.X=...` scripts before the page state; each adds one state text.
  int extraScripts = 0;
  // Adds the site's "啊叻？视频不见了？" notice to the page (with whatever else the
  // shape puts there).
  bool removedNotice = false;
  // Play information per quality number. The page embeds the one of its current
  // quality: the request's CURRENT_QUALITY cookie when the item has it, else
  // pageQuality, else the highest number. The play-URL endpoint answers qn from it.
  std::map<int, std::string> playInfoByQuality;
  int pageQuality = 0;
  // Set-Cookie header values sent with the page, e.g. "buvid3=abc; Path=/".
  std::vector<std::string> setCookies;
  // videoData.stat (views, likes, …) with this danmaku count; no stat when unset.
  std::optional<std::int64_t> danmakuCount;
};

// A video with one part (cid 5005), its id and title, and nothing else set.
VideoItem SimpleVideo(const std::string& id, const std::string& title);

enum class EpisodePageShape {
  Standard,         // four state texts: user state, play info, config, page state
  WithoutPlayInfo,  // three
  StateOnly,        // two: user state, page state
  Error,            // status 404 without markers
};

struct EpisodeItem {
  std::string epId;  // what follows "/bangumi/play/ep"
  std::string cid, bvid;
  std::string aid = "55012345";
  std::string seasonId = "33802";            // mediaInfo.ssId
  std::string titleFormat, longTitle;        // epInfo
  std::string seriesTitle, evaluate, cover;  // mediaInfo; cover as the site writes it:
                                             // "//host/path", without a scheme
  EpisodePageShape shape = EpisodePageShape::Standard;
  std::map<int, std::string> playInfoByQuality;  // as for VideoItem
  int pageQuality = 0;
  std::vector<std::string> setCookies;
};

class FakeSite {
 public:
  using Handler = ServerHandler;

  FakeSite();
  // Listening on `host`, an IPv4 address of this host (the benchmark's site lives
  // in a network namespace of its own); the origin names that address.
  explicit FakeSite(const std::string& host);
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  // "http://127.0.0.1:<port>": the SiteOrigin and ApiOrigin of the tests.
  std::string origin() const { return origin_; }
  int port() const { return relay_->port(); }

  // Adds the item, or replaces the one with the same id.
  void AddVideo(const VideoItem& item);
  void AddEpisode(const EpisodeItem& item);
  // The SESSDATA value /x/space/myinfo accepts (code 0); others get code -101.
  void AcceptSession(const std::string& sessdata);
  // Serves the bytes at the path (exact match of the decoded path).
  void AddFile(const std::string& path, std::string bytes,
               std::string contentType = "application/octet-stream");
  // Answers every request whose decoded path starts with `prefix` before the
  // built-in routes; the first matching prefix wins. For content servers and other
  // extensions; the request is recorded as usual.
  void AddHandler(const std::string& prefix, Handler handler);

  // The page text as served, before compression (for page-shape tests).
  std::string VideoPageText(const std::string& id, const std::string& cookieHeader = {}) const;
  std::string EpisodePageText(const std::string& epId, const std::string& cookieHeader = {}) const;

  std::vector<RecordedRequest> Requests() const;
  // The requests whose decoded path equals `path`, in order.
  std::vector<RecordedRequest> RequestsTo(std::string_view path) const;
  void ClearRequests();

 private:
  void Dispatch(const ServerRequest& request, ServerResponse& response);
  void ServeVideoPage(const std::string& id, const ServerRequest& request,
                      ServerResponse& response);
  void ServeEpisodePage(const std::string& epId, const ServerRequest& request,
                        ServerResponse& response);
  void ServeMyInfo(const ServerRequest& request, ServerResponse& response);
  void ServePlayUrl(const ServerRequest& request, ServerResponse& response);

  HttpServer server_;
  std::unique_ptr<RecordingRelay> relay_;
  std::string origin_;

  mutable std::mutex mutex_;
  std::map<std::string, VideoItem> videos_;
  std::map<std::string, EpisodeItem> episodes_;
  std::optional<std::string> acceptedSession_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
  std::vector<std::pair<std::string, Handler>> handlers_;
  std::vector<RecordedRequest> requests_;
};

// The value of the named cookie in a Cookie header ("a=1; b=2;c=3"); the last one
// when the name occurs more than once.
std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name);

// An origin on 127.0.0.1 where nothing listens (a port just released).
std::string UnreachableOrigin();

}  // namespace bv::test
