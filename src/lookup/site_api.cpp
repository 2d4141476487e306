/*
 * Sends requests to the site's JSON endpoints and turns what comes back into a document or a typed
 * failure. The fetch functions build an address for Exchange, which sends it, keeps the client's
 * cookies current and has ClassifyAnswer judge the answer; Verdict then reduces that to a Result.
 * The signed play-URL call also draws a key from a WbiKeyCache, and drops it when the signature is
 * refused. Short links go their own way, without an ApiClient: one redirect is read but not
 * followed, and its host is checked before its path is recognised.
 */
#include "lookup/site_api.h"

#include <ctime>
#include <vector>

#include "lookup/wbi_sign.h"
#include "net/code_pages.h"
#include "net/header_texts.h"
#include "net/http_exchange.h"
#include "net/system_texts.h"
#include "site/play_url.h"

namespace bv {
namespace {

// Both play-URL calls take the value from here, so a client asks for the same forms of a video and
// of an episode.
std::string Fnval(const ApiClient& client) {
  return std::string(client.allForms ? kAllFormsFnval : kDashFnval);
}

// Compared with the HTTP status only; the envelope's own "-412" is matched as text in
// ClassifyAnswer.
constexpr int kStatusRiskControl = 412;

// One exchange as it came, whatever its verdict: nav names its keys even when it
// refuses, and a refused signature is told by the code of the refusal.
struct Exchanged {
  // A default-constructed value reads as a success in Verdict, so the failure has to be set before
  // the exchange is handed on.
  ApiFailure failure = ApiFailure::None;
  Text message;  // the site's own message, when it gave one
  ApiDocument answer;
};

// On a failure only the kind and the message survive. Callers that need the refused answer itself,
// for its keys or its code, must read it before this call.
Result<ApiDocument> Verdict(Exchanged exchanged) {
  if (exchanged.failure == ApiFailure::None) return std::move(exchanged.answer);
  return Fail(FailureKindOf(exchanged.failure), std::move(exchanged.message));
}

Exchanged Exchange(const ApiClient& client, const std::string& url) {
  // Returns before anything is sent, so the cookies and transferCause keep what the previous
  // exchange left in them.
  if (client.beforeRequest && !client.beforeRequest()) return {ApiFailure::Network, {}, {}};
  HttpRequest request;
  request.url = url;
  if (client.cookies != nullptr) request.cookies = *client.cookies;
  request.abortRequested = client.abortRequested;
  HttpResponse response = SendHttpRequest(request);
  // The jar replaces the whole cookie text, so the next exchange of the same client sends what
  // this one ended with. Without a jar the text stays as it was.
  if (client.cookies != nullptr && response.cookieJar)
    *client.cookies = std::move(*response.cookieJar);
  if (client.transferCause != nullptr)
    *client.transferCause = response.answered() ? std::string() : TransferFailure(response).message;

  Exchanged exchanged;
  ApiDocument& answer = exchanged.answer;
  answer.body = std::move(response.body);
  // An empty body, or JSON whose top level is not an object, counts as unparsed, because the
  // envelope's code and message are members of an object.
  const bool parsed = !answer.body.empty() && answer.document.Parse(Utf8ToAnsi(answer.body)) &&
                      answer.document.TypeOf() == JsonType::Object;
  exchanged.failure = ClassifyAnswer(response.status, answer.document, parsed);
  if (parsed) exchanged.message = answer.document.GetText("message");
  return exchanged;
}

// Answers of a signed endpoint that mean "bad or stale signature" rather than a
// refusal of the item: worth one more try with fresh keys.
bool SignatureRefused(const Exchanged& exchanged) {
  // Both kinds must pass: "-352" and a voucher are classified as RiskControl, "-403" as Refused.
  // An HTTP 412 whose body has neither these codes nor a voucher is not taken for a signature
  // problem.
  if (exchanged.failure != ApiFailure::RiskControl && exchanged.failure != ApiFailure::Refused)
    return false;
  const JsonDocument& document = exchanged.answer.document;
  const Text code = document.GetText("code");
  return code == "-352" || code == "-403" || !document.GetText("data.v_voucher").empty();
}

// "scheme://authority" of an absolute http(s) address, lower-cased; empty otherwise.
Text OriginOf(std::string_view address) {
  const Text lower = ToLowerAscii(address);
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWith(lower, scheme)) continue;
    // The search starts behind the scheme (at 7 or 8), or the scheme's own slashes would end the
    // authority. When nothing follows the authority it gives npos, and substr then takes the whole
    // text.
    const std::size_t end = lower.find_first_of("/?#", scheme.size());
    return lower.substr(0, end);
  }
  return {};
}

Text HostOf(const Text& origin) {
  const std::size_t at = origin.find("://");
  Text host = at == Text::npos ? origin : origin.substr(at + 3);
  // User information goes before the port is cut: in "user:word@host:80" the first colon belongs
  // to the user part, and cutting there first would give "user" instead of "host".
  const std::size_t userInfo = host.rfind('@');
  if (userInfo != Text::npos) host.erase(0, userInfo + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

// The order of the checks matters. A 412 is risk control even when its body is no JSON, and the
// voucher is looked for before the code, so an answer with code "0" that carries a voucher is
// still RiskControl and not a success.
ApiFailure ClassifyAnswer(int status, const JsonDocument& answer, bool parsed) {
  if (status == kStatusRiskControl) return ApiFailure::RiskControl;
  if (!parsed) return ApiFailure::Network;
  if (!answer.GetText("data.v_voucher").empty()) return ApiFailure::RiskControl;
  const Text code = answer.GetText("code");
  if (code == "0") return ApiFailure::None;
  if (code == "-412" || code == "-352" || code == "-799") return ApiFailure::RiskControl;
  if (code == "-10403") return ApiFailure::RegionOrPayment;
  if (code == "62002" || code == "62004" || code == "62012") return ApiFailure::Removed;
  if (code == "-404") return ApiFailure::NotFound;
  // An object without a code is not the site's envelope, so it counts as no usable answer rather
  // than as a refusal.
  if (code.empty()) return ApiFailure::Network;
  return ApiFailure::Refused;
}

FailureKind FailureKindOf(ApiFailure failure) {
  switch (failure) {
    case ApiFailure::Network:
      return FailureKind::Network;
    case ApiFailure::RiskControl:
      return FailureKind::RiskControl;
    case ApiFailure::RegionOrPayment:
      return FailureKind::RegionOrPayment;
    case ApiFailure::Removed:
      return FailureKind::Removed;
    case ApiFailure::NotFound:
      return FailureKind::NotFound;
    // None would end up here as Site too, so callers test for it first, as Verdict does.
    default:
      return FailureKind::Site;
  }
}

// No case gives None, so a Failure never turns back into a success. The values FailureKindOf
// produces for real failures come back unchanged, Refused by way of Site and the default.
ApiFailure ApiFailureOf(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::Network:
      return ApiFailure::Network;
    case FailureKind::RiskControl:
      return ApiFailure::RiskControl;
    case FailureKind::RegionOrPayment:
      return ApiFailure::RegionOrPayment;
    case FailureKind::Removed:
      return ApiFailure::Removed;
    case FailureKind::NotFound:
      return ApiFailure::NotFound;
    default:
      return ApiFailure::Refused;
  }
}

Text FailureText(ApiFailure failure, const Text& generic) {
  switch (failure) {
    case ApiFailure::RiskControl:
      return Texts().riskControlRefused;
    case ApiFailure::RegionOrPayment:
      return Texts().regionOrPaymentLimit;
    case ApiFailure::Removed:
      return Texts().videoGone;
    // Network, NotFound and Refused have no text of their own here.
    default:
      return generic;
  }
}

Result<std::string> WbiKeyCache::MixinKey(const ApiClient& client) {
  {
    // The lock covers the map alone and is released before nav is asked, so a slow request does
    // not hold up other threads. Two threads that both miss will both fetch, and the later one
    // stores its key over the earlier.
    std::lock_guard lock(mutex_);
    if (const auto found = keys_.find(client.apiOrigin); found != keys_.end()) return found->second;
  }
  // Logged out, nav answers -101 and still names the keys.
  Exchanged nav = Exchange(client, client.apiOrigin + "/x/web-interface/nav");
  const JsonDocument& keysDocument = nav.answer.document;
  const std::string mixin =
      WbiMixinKey(WbiKeyFromAddress(keysDocument.GetText("data.wbi_img.img_url")),
                  WbiKeyFromAddress(keysDocument.GetText("data.wbi_img.sub_url")));
  if (mixin.empty()) {
    // Verdict of a None failure would hold a document and no error to pass on. An answer with code
    // 0 but no keys is therefore turned into Refused first, which callers see as Site.
    if (nav.failure == ApiFailure::None) nav.failure = ApiFailure::Refused;
    return Fail(Verdict(std::move(nav)).error());
  }
  std::lock_guard lock(mutex_);
  keys_[client.apiOrigin] = mixin;
  return mixin;
}

void WbiKeyCache::Forget(const std::string& apiOrigin) {
  // Erasing an origin without an entry does nothing, so several threads refused at once may all
  // call this.
  std::lock_guard lock(mutex_);
  keys_.erase(apiOrigin);
}

WbiKeyCache& ProgramWbiKeys() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race for it.
  static WbiKeyCache cache;
  return cache;
}

Result<ApiDocument> FetchView(const ApiClient& client, std::string_view bvid,
                              std::string_view aid) {
  const std::string query = bvid.empty() ? "aid=" + std::string(aid) : "bvid=" + std::string(bvid);
  return Verdict(Exchange(client, client.apiOrigin + "/x/web-interface/view?" + query));
}

Result<ApiDocument> FetchVideoPlayUrl(const ApiClient& client, WbiKeyCache& keys,
                                      std::string_view bvid, std::string_view cid,
                                      std::string_view quality) {
  const std::vector<QueryParameter> parameters = {{"bvid", std::string(bvid)},
                                                  {"cid", std::string(cid)},
                                                  {"qn", std::string(quality)},
                                                  {"fnval", Fnval(client)},
                                                  {"fnver", "0"},
                                                  {"fourk", "1"}};
  Exchanged answer;
  // The first pass may use a cached key; after a refused signature the second normally has to
  // fetch a new one. Starting with an empty cache, the longest run is nav, playurl, nav, playurl,
  // and each of these asks beforeRequest.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Result<std::string> mixin = keys.MixinKey(client);
    if (!mixin) return Fail(mixin.error());
    // Signed inside the loop, since the second attempt needs the new key and the current time.
    const std::string query =
        WbiSignedQuery(parameters, *mixin, static_cast<std::int64_t>(std::time(nullptr)));
    answer = Exchange(client, client.apiOrigin + "/x/player/wbi/playurl?" + query);
    if (!SignatureRefused(answer)) return Verdict(std::move(answer));
    // This also runs after the second refusal, so the next call does not start with a key that was
    // just refused.
    keys.Forget(client.apiOrigin);
  }
  // Refused with fresh keys too: a captcha is what the site wants, so say so.
  answer.failure = ApiFailure::RiskControl;
  return Verdict(std::move(answer));
}

Result<ApiDocument> FetchSeason(const ApiClient& client, std::string_view epId,
                                std::string_view seasonId) {
  const std::string query =
      epId.empty() ? "season_id=" + std::string(seasonId) : "ep_id=" + std::string(epId);
  return Verdict(Exchange(client, client.apiOrigin + "/pgc/view/web/season?" + query));
}

Result<ApiDocument> FetchEpisodePlayUrl(const ApiClient& client, std::string_view epId,
                                        std::string_view cid, std::string_view quality) {
  // This endpoint is asked without a signature, so no key cache is involved and one exchange is
  // enough.
  Exchanged answer =
      Exchange(client, client.apiOrigin + "/pgc/player/web/playurl?ep_id=" + std::string(epId) +
                           "&cid=" + std::string(cid) + "&qn=" + std::string(quality) +
                           "&fnval=" + Fnval(client) + "&fnver=0&fourk=1");
  // A trial clip is all a visitor gets of a member episode: not the episode.
  if (answer.failure == ApiFailure::None &&
      answer.answer.document.GetText("result.is_preview") == "1")
    answer.failure = ApiFailure::RegionOrPayment;
  return Verdict(std::move(answer));
}

Text IdText(const JsonDocument& document, const std::string& path) {
  if (document.TypeOf(path) == JsonType::Number) return document.GetJson(path);
  return document.GetText(path);
}

Result<ItemInput> ResolveShortLink(const std::string& shortLinkOrigin, std::string_view code,
                                   const std::string& siteOrigin, IdKind chosen,
                                   const std::function<bool()>& abortRequested) {
  HttpRequest request;
  request.url = shortLinkOrigin + "/" + std::string(code);
  request.followRedirects = false;  // the target host is checked here, not by the client
  request.abortRequested = abortRequested;
  const HttpResponse response = SendHttpRequest(request);
  const int status = response.status;
  if (status == kStatusRiskControl)
    return Fail(FailureKind::RiskControl, "the short link was refused (412)");
  // Status 0 means no answer came. It must be handled before the range check below, which would
  // report it as NotFound.
  if (status == 0) return Fail(FailureKind::Network, TransferFailure(response).message);
  const Text location = ResponseHeaderValue(response.headerText, "Location").value_or(Text());
  // A missing header has become an empty text, and a relative target has no scheme; both give an
  // empty origin and are turned down below.
  const Text origin = OriginOf(location);
  if (status < 300 || status >= 400 || origin.empty())
    return Fail(FailureKind::NotFound, "the short link leads nowhere");
  // For the site's own hosts the port and scheme do not matter, as HostOf strips them. The
  // siteOrigin alternative has to match in scheme, host and port.
  if (!IsSiteHost(HostOf(origin)) && origin != OriginOf(siteOrigin))
    return Fail(FailureKind::Site, "the short link leads away from the site", location);
  // The origin is a lower-cased copy of the start of location and has the same length, so its size
  // cuts the original text and the path keeps its letter case.
  ItemInput target = RecogniseAddressPath(std::string_view(location).substr(origin.size()), chosen);
  if (target.form == InputForm::AsTyped)
    return Fail(FailureKind::NotFound, "the short link leads to no item", location);
  return target;
}

}  // namespace bv
