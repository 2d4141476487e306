/*
 * Fetches what accompanies a video and hands the bodies to their parsers. Body requests go through
 * FetchSiteBody, which maps the address, decides on cookies, caps the size and turns the response
 * into a body or a failure; the job overloads supply the job's settings, cookie text and stop
 * check. The player answer needs signing keys before its own request, and danmaku is tried as
 * segments before the XML list. The cookie text is shared: a response can replace it for the
 * requests that follow.
 */
#include "download/extras_requests.h"

#include <ctime>

#include "download/download_job.h"
#include "download/item_facts.h"
#include "extras/danmaku_segment.h"
#include "extras/danmaku_xml.h"
#include "lookup/site_api.h"
#include "lookup/wbi_sign.h"
#include "net/http_exchange.h"
#include "site/cookie_scope.h"

namespace bv {
namespace {

// Answers larger than these are no answer of the kind asked for.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;
// 16 MiB for one danmaku segment; the 8 MiB above bounds the player answer and the XML list.
constexpr std::size_t kMaxSegmentBytes = 16u << 20;

// "host:port" of an origin ("http://127.0.0.1:8080" gives "127.0.0.1:8080").
std::string_view Authority(std::string_view origin) {
  const std::size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = origin.substr(scheme + 3);
  return rest.substr(0, rest.find('/'));
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The result points at the job's settings and cookie text, so it must not outlive the job.
SiteFetch FetchOf(DownloadJob& job) {
  return {job.settings, &job.CookieText, job.AbortCheck()};
}

bool Aborted(const SiteFetch& fetch) {
  return fetch.abortRequested && fetch.abortRequested();
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

Result<std::vector<DanmakuComment>> FetchSegments(DownloadJob& job, const ItemFacts& facts) {
  std::vector<DanmakuComment> comments;
  const std::int64_t count = DanmakuSegmentCount(nullptr, facts.durationMs);
  // Indexes start at 1: a count of 3 asks for segments 1, 2 and 3 in turn. One failure drops the
  // comments gathered so far, and FetchDanmaku decides what follows.
  for (std::int64_t index = 1; index <= count; ++index) {
    Result<std::string> body =
        FetchBody(job,
                  job.settings.apiOrigin + "/x/v2/dm/web/seg.so?type=1&oid=" + facts.cid +
                      "&pid=" + facts.aid + "&segment_index=" + std::to_string(index),
                  kMaxSegmentBytes);
    if (!body) return Fail(std::move(body).error());
    Result<std::vector<DanmakuComment>> segment = DecodeDanmakuSegment(*body);
    if (!segment) return Fail(std::move(segment).error());
    for (DanmakuComment& comment : *segment) comments.push_back(std::move(comment));
  }
  return comments;
}

}  // namespace

std::optional<std::string> FetchableAddress(std::string_view address, const Settings& settings) {
  for (const std::string* origin : {&settings.apiOrigin, &settings.siteOrigin}) {
    const std::string_view authority = Authority(*origin);
    if (authority.empty()) continue;
    for (const char* scheme : {"https://", "http://"}) {
      const std::string base = scheme + std::string(authority);
      if (address == base || HasPrefix(address, base + "/") || HasPrefix(address, base + "?"))
        return *origin + std::string(address.substr(base.size()));
    }
  }
  // Other hosts keep their address unchanged; one without either scheme gives nothing, which
  // FetchSiteBody reports as a Site failure.
  if (HasPrefix(address, "https://") || HasPrefix(address, "http://")) return std::string(address);
  return std::nullopt;
}

Result<std::string> FetchSiteBody(const SiteFetch& fetch, const std::string& address,
                                  std::size_t limit) {
  const std::optional<std::string> url = FetchableAddress(address, fetch.settings);
  if (!url) return Fail(FailureKind::Site, "not a web address: " + address);
  HttpRequest request;
  request.url = *url;
  // The cookie text carries the login: it goes to the site's own hosts only.
  const bool withCookies =
      fetch.cookies != nullptr &&
      SiteMayReceiveCookies(*url, fetch.settings.siteOrigin, fetch.settings.apiOrigin);
  if (withCookies) request.cookies = *fetch.cookies;
  request.maxBodyBytes = limit;
  request.abortRequested = fetch.abortRequested;
  HttpResponse response = SendHttpRequest(request);
  // Cookies are taken back only from a host that was sent them, so another host's answer cannot
  // overwrite the login.
  if (withCookies && response.cookieJar) *fetch.cookies = std::move(*response.cookieJar);
  // Checked before the response is judged, or an aborted exchange would be reported as a network
  // failure.
  if (Aborted(fetch)) return Fail(FailureKind::Stopped, "stopped");
  if (!response.answered())
    return Fail(FailureKind::Network, "no answer (" + TransferFailure(response).message + ")");
  if (response.status != 200)
    return Fail(FailureKind::Site, "HTTP " + std::to_string(response.status));
  return std::string(std::move(response.body));
}

Result<std::string> FetchBody(DownloadJob& job, const std::string& address, std::size_t limit) {
  Result<std::string> body = FetchSiteBody(FetchOf(job), address, limit);
  // A stop that arrives after the body was read still wins over it.
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  return body;
}

Result<PlayerExtras> FetchPlayerExtras(const SiteFetch& fetch, std::string_view aid,
                                       std::string_view cid) {
  // Ids go into the query as they are: only digits may.
  if (!AllDigits(aid) || !AllDigits(cid))
    return Fail(FailureKind::Site, "the item's aid and cid are not known");
  ApiClient client;
  client.apiOrigin = fetch.settings.apiOrigin;
  client.cookies = fetch.cookies;
  client.abortRequested = fetch.abortRequested;
  const Result<std::string> mixin = ProgramWbiKeys().MixinKey(client);
  // Getting the keys can itself be aborted; checked first, that is not mistaken for missing keys.
  if (Aborted(fetch)) return Fail(FailureKind::Stopped, "stopped");
  if (!mixin) return Fail(FailureKind::Site, "no signing keys");
  // The current time goes into the signing, so the query is built anew for each call.
  const std::string query = WbiSignedQuery({{"aid", std::string(aid)}, {"cid", std::string(cid)}},
                                           *mixin, static_cast<std::int64_t>(std::time(nullptr)));
  Result<std::string> body =
      FetchSiteBody(fetch, fetch.settings.apiOrigin + "/x/player/wbi/v2?" + query, kMaxAnswerBytes);
  if (!body) return Fail(std::move(body).error());
  return ReadPlayerAnswer(*body);
}

Result<PlayerExtras> FetchPlayerExtras(DownloadJob& job, const ItemFacts& facts) {
  Result<PlayerExtras> extras = FetchPlayerExtras(FetchOf(job), facts.aid, facts.cid);
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  return extras;
}

Result<std::vector<DanmakuComment>> FetchDanmaku(DownloadJob& job, const ItemFacts& facts) {
  Result<std::vector<DanmakuComment>> segments = FetchSegments(job, facts);
  // A stop must not start another request. Any other failure, whether of the transfer, the status
  // or the decoding, falls through to the list.
  if (segments || job.StopRequested()) return segments;
  // The list is capped and older, but answers where the segments are refused.
  Result<std::string> body =
      FetchBody(job, job.settings.apiOrigin + "/x/v1/dm/list.so?oid=" + facts.cid, kMaxAnswerBytes);
  if (!body) return Fail(std::move(body).error());
  Result<DanmakuXml> list = ReadDanmakuXml(*body);
  if (!list) return Fail(std::move(list).error());
  return std::move(list->comments);
}

}  // namespace bv
