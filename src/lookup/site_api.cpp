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

std::string Fnval(const ApiClient& client) {
  return std::string(client.allForms ? kAllFormsFnval : kDashFnval);
}

constexpr int kStatusRiskControl = 412;

ApiAnswer Exchange(const ApiClient& client, const std::string& url) {
  if (client.beforeRequest && !client.beforeRequest()) return {ApiFailure::Network, {}, {}, {}};
  HttpRequest request;
  request.url = url;
  if (client.cookies != nullptr) request.cookies = *client.cookies;
  request.abortRequested = client.abortRequested;
  HttpResponse response = SendHttpRequest(request);
  if (client.cookies != nullptr && response.cookieJar)
    *client.cookies = std::move(*response.cookieJar);
  if (client.transferCause != nullptr)
    *client.transferCause = response.answered() ? std::string() : TransferFailure(response).message;

  ApiAnswer answer;
  answer.body = std::move(response.body);
  const bool parsed = !answer.body.empty() && answer.document.Parse(Utf8ToAnsi(answer.body)) &&
                      answer.document.TypeOf() == JsonType::Object;
  answer.failure = ClassifyAnswer(response.status, answer.document, parsed);
  if (parsed) answer.message = answer.document.GetText("message");
  return answer;
}

// Answers of a signed endpoint that mean "bad or stale signature" rather than a
// refusal of the item: worth one more try with fresh keys.
bool SignatureRefused(const ApiAnswer& answer) {
  if (answer.failure != ApiFailure::RiskControl && answer.failure != ApiFailure::Refused)
    return false;
  const Text code = answer.document.GetText("code");
  return code == "-352" || code == "-403" || !answer.document.GetText("data.v_voucher").empty();
}

// "scheme://authority" of an absolute http(s) address, lower-cased; empty otherwise.
Text OriginOf(std::string_view address) {
  const Text lower = ToLowerAscii(address);
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWith(lower, scheme)) continue;
    const std::size_t end = lower.find_first_of("/?#", scheme.size());
    return lower.substr(0, end);
  }
  return {};
}

Text HostOf(const Text& origin) {
  const std::size_t at = origin.find("://");
  Text host = at == Text::npos ? origin : origin.substr(at + 3);
  const std::size_t userInfo = host.rfind('@');
  if (userInfo != Text::npos) host.erase(0, userInfo + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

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
  if (code.empty()) return ApiFailure::Network;
  return ApiFailure::Refused;
}

Text FailureText(ApiFailure failure, const Text& generic) {
  switch (failure) {
    case ApiFailure::RiskControl:
      return Texts().riskControlRefused;
    case ApiFailure::RegionOrPayment:
      return Texts().regionOrPaymentLimit;
    case ApiFailure::Removed:
      return Texts().videoGone;
    default:
      return generic;
  }
}

std::string WbiKeyCache::MixinKey(const ApiClient& client, ApiFailure& failure) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = keys_.find(client.apiOrigin); found != keys_.end()) return found->second;
  }
  // Logged out, nav answers -101 and still names the keys.
  const ApiAnswer nav = Exchange(client, client.apiOrigin + "/x/web-interface/nav");
  const std::string mixin =
      WbiMixinKey(WbiKeyFromAddress(nav.document.GetText("data.wbi_img.img_url")),
                  WbiKeyFromAddress(nav.document.GetText("data.wbi_img.sub_url")));
  if (mixin.empty()) {
    failure = nav.failure == ApiFailure::None ? ApiFailure::Refused : nav.failure;
    return {};
  }
  std::lock_guard lock(mutex_);
  keys_[client.apiOrigin] = mixin;
  return mixin;
}

void WbiKeyCache::Forget(const std::string& apiOrigin) {
  std::lock_guard lock(mutex_);
  keys_.erase(apiOrigin);
}

WbiKeyCache& ProgramWbiKeys() {
  static WbiKeyCache cache;
  return cache;
}

ApiAnswer FetchView(const ApiClient& client, std::string_view bvid, std::string_view aid) {
  const std::string query = bvid.empty() ? "aid=" + std::string(aid) : "bvid=" + std::string(bvid);
  return Exchange(client, client.apiOrigin + "/x/web-interface/view?" + query);
}

ApiAnswer FetchVideoPlayUrl(const ApiClient& client, WbiKeyCache& keys, std::string_view bvid,
                            std::string_view cid, std::string_view quality) {
  const std::vector<QueryParameter> parameters = {{"bvid", std::string(bvid)},
                                                  {"cid", std::string(cid)},
                                                  {"qn", std::string(quality)},
                                                  {"fnval", Fnval(client)},
                                                  {"fnver", "0"},
                                                  {"fourk", "1"}};
  ApiAnswer answer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ApiFailure keyFailure = ApiFailure::None;
    const std::string mixin = keys.MixinKey(client, keyFailure);
    if (mixin.empty()) {
      answer.failure = keyFailure;
      return answer;
    }
    const std::string query =
        WbiSignedQuery(parameters, mixin, static_cast<std::int64_t>(std::time(nullptr)));
    answer = Exchange(client, client.apiOrigin + "/x/player/wbi/playurl?" + query);
    if (!SignatureRefused(answer)) return answer;
    keys.Forget(client.apiOrigin);
  }
  // Refused with fresh keys too: a captcha is what the site wants, so say so.
  answer.failure = ApiFailure::RiskControl;
  return answer;
}

ApiAnswer FetchSeason(const ApiClient& client, std::string_view epId, std::string_view seasonId) {
  const std::string query =
      epId.empty() ? "season_id=" + std::string(seasonId) : "ep_id=" + std::string(epId);
  return Exchange(client, client.apiOrigin + "/pgc/view/web/season?" + query);
}

ApiAnswer FetchEpisodePlayUrl(const ApiClient& client, std::string_view epId, std::string_view cid,
                              std::string_view quality) {
  ApiAnswer answer =
      Exchange(client, client.apiOrigin + "/pgc/player/web/playurl?ep_id=" + std::string(epId) +
                           "&cid=" + std::string(cid) + "&qn=" + std::string(quality) +
                           "&fnval=" + Fnval(client) + "&fnver=0&fourk=1");
  if (!answer.ok()) return answer;
  // A trial clip is all a visitor gets of a member episode: not the episode.
  if (answer.document.GetText("result.is_preview") == "1")
    answer.failure = ApiFailure::RegionOrPayment;
  return answer;
}

Text IdText(const JsonDocument& document, const std::string& path) {
  if (document.TypeOf(path) == JsonType::Number) return document.GetJson(path);
  return document.GetText(path);
}

ShortLinkResult ResolveShortLink(const std::string& shortLinkOrigin, std::string_view code,
                                 const std::string& siteOrigin, IdKind chosen,
                                 const std::function<bool()>& abortRequested) {
  HttpRequest request;
  request.url = shortLinkOrigin + "/" + std::string(code);
  request.followRedirects = false;  // the target host is checked here, not by the client
  request.abortRequested = abortRequested;
  const HttpResponse response = SendHttpRequest(request);
  const int status = response.status;
  const Text& headers = response.headerText;

  ShortLinkResult result;
  result.target.kind = chosen;
  if (status == kStatusRiskControl) {
    result.failure = ApiFailure::RiskControl;
    return result;
  }
  const Text location = ResponseHeaderValue(headers, "Location").value_or(Text());
  const Text origin = OriginOf(location);
  if (status < 300 || status >= 400 || origin.empty()) {
    result.failure = status == 0 ? ApiFailure::Network : ApiFailure::NotFound;
    return result;
  }
  if (!IsSiteHost(HostOf(origin)) && origin != OriginOf(siteOrigin)) {
    result.failure = ApiFailure::Refused;
    return result;
  }
  result.target = RecogniseAddressPath(std::string_view(location).substr(origin.size()), chosen);
  if (result.target.form == InputForm::AsTyped) result.failure = ApiFailure::NotFound;
  return result;
}

}  // namespace bv
