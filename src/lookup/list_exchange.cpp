#include "lookup/list_exchange.h"

#include <ctime>

#include "net/header_texts.h"
#include "net/http_exchange.h"
#include "site/json_fields.h"
#include "site/site_answer.h"

namespace bv {
namespace {

// No list page comes near this; a bigger answer is not held in memory.
constexpr std::size_t kMostBodyBytes = 32u << 20;

constexpr int kStatusRiskControl = 412;
constexpr int kStatusTooMany = 429;

// The list calls are the ones the site's risk control watches most; a current
// desktop browser's line draws fewer refusals than the program's historic one.
constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

std::string OriginOf(const std::string& address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return {};
  return address.substr(0, address.find('/', scheme + 3));
}

// A header value from outside input must not carry a line break.
std::string HeaderSafe(std::string value) {
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return value;
}

bool LooksLikeJson(std::string_view body) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && body[first] == '{';
}

}  // namespace

ListClient::ListClient(std::string apiOrigin, const Text& sessionCookie, SitePacer& pacer,
                       std::stop_token stop)
    : apiOrigin(std::move(apiOrigin)), pacer(pacer), stop(std::move(stop)) {
  if (!sessionCookie.empty()) cookies = "SESSDATA=" + sessionCookie + ";";
}

Result<std::string> FetchListBody(ListClient& client, const ListRequest& request) {
  if (!client.pacer.BeforeRequest(client.stop)) return Fail(FailureKind::Stopped, "stopped");
  HttpRequest exchange;
  exchange.url = request.url;
  exchange.cookies = client.cookies;
  exchange.headers = {
      {"Accept", "application/json, text/plain, */*"},
      {"Referer", HeaderSafe(request.referer)},
      {"Origin", HeaderSafe(OriginOf(request.referer))},
      {"User-Agent", std::string(kBrowserAgent)},
  };
  exchange.maxBodyBytes = kMostBodyBytes;
  const std::stop_token stop = client.stop;
  exchange.abortRequested = [stop] { return stop.stop_requested(); };
  HttpResponse response = SendHttpRequest(exchange);
  if (response.cookieJar) client.cookies = std::move(*response.cookieJar);
  if (client.stop.stop_requested()) return Fail(FailureKind::Stopped, "stopped");
  if (!response.answered())
    return Fail(FailureKind::Network,
                "no answer from the site (" + TransferFailure(response).message + ")");
  const int status = response.status;
  std::string body = std::move(response.body);
  if (status == kStatusRiskControl || status == kStatusTooMany) {
    std::string message = "HTTP " + std::to_string(status);
    if (Result<SiteAnswer> answer = SiteAnswer::Read(body); answer && !answer->Message().empty())
      message += " " + answer->Message();
    return Fail(FailureKind::RiskControl, std::move(message));
  }
  if (status >= 400 && !LooksLikeJson(body))
    return Fail(FailureKind::Site, "the site answered HTTP " + std::to_string(status));
  return body;
}

Result<std::string> SignedListAddress(ListClient& client, const std::string& path,
                                      const std::vector<QueryParameter>& parameters) {
  if (client.mixinKey.empty()) {
    const ListRequest nav{client.apiOrigin + "/x/web-interface/nav", "https://www.bilibili.com/"};
    Result<std::string> body = FetchListBody(client, nav);
    if (!body) return Fail(std::move(body).error());
    // Logged out, nav answers -101 and still names the keys: read them whatever the code.
    Result<SiteJson> json = ParseSiteJson(*body);
    const SiteJson* data = json ? Member(*json, {"data"}) : nullptr;
    const SiteJson* images = data ? Member(*data, {"wbi_img"}) : nullptr;
    if (images)
      client.mixinKey = WbiMixinKey(WbiKeyFromAddress(StringMember(*images, {"img_url"})),
                                    WbiKeyFromAddress(StringMember(*images, {"sub_url"})));
    if (client.mixinKey.empty())
      return Fail(FailureKind::Site, "the site named no signing key (nav)");
  }
  return client.apiOrigin + path + "?" +
         WbiSignedQuery(parameters, client.mixinKey, static_cast<std::int64_t>(std::time(nullptr)));
}

std::vector<QueryParameter> SpacePageParameters() {
  const auto unpadded = [](std::string_view text) {
    std::string encoded = Base64Encode(text);
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
  };
  return {{"platform", "web"},
          {"web_location", "1550101"},
          {"dm_img_list", "[]"},
          {"dm_img_str", unpadded("WebGL 1.0 (OpenGL ES 2.0 Chromium)")},
          {"dm_cover_img_str",
           unpadded("ANGLE (Intel, Intel(R) UHD Graphics 620 (0x00005917) Direct3D11 "
                    "vs_5_0 ps_5_0, D3D11)Google Inc. (Intel)")},
          {"dm_img_inter", "{\"ds\":[],\"wh\":[0,0,0],\"of\":[0,0,0]}"}};
}

}  // namespace bv
