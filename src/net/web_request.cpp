#include "net/web_request.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

#include "curl_handles.h"
#include "net/header_texts.h"
#include "request_headers.h"
#include "transfer_state.h"

namespace bv {
namespace {

constexpr int kMethodCount = 8;

// Out-of-range numbers are a GET.
HttpMethod MethodOf(const RequestArguments& arguments) {
  const int number = arguments.method.value_or(0);
  return number >= 0 && number < kMethodCount ? static_cast<HttpMethod>(number) : HttpMethod::Get;
}

// <=0 (or omitted) is the default, -1 leaves libcurl's own time-outs.
std::optional<std::chrono::seconds> TimeoutOf(const RequestArguments& arguments) {
  const int seconds = arguments.timeoutSeconds.value_or(0);
  if (seconds == -1) return std::nullopt;
  return seconds >= 1 ? std::chrono::seconds(seconds) : kDefaultTimeout;
}

// 1 the proxy, 0 the server; any other number hands the credentials to nobody.
std::optional<Credentials> CredentialsOf(const RequestArguments& arguments) {
  const int target = arguments.credentialTarget.value_or(1);
  if (target != 0 && target != 1) return std::nullopt;
  return Credentials{arguments.proxyUser.value_or(Text()), arguments.proxyPassword.value_or(Text()),
                     target == 1 ? CredentialTarget::Proxy : CredentialTarget::Server};
}

// The request value of an argument list. The header text is completed and
// normalised into `headerText`, which the caller's variable takes afterwards.
HttpRequest RequestOf(const RequestArguments& arguments, Text& headerText) {
  HttpRequest request;
  request.method = MethodOf(arguments);
  request.url = arguments.url;
  if (arguments.completeHeaders.value_or(true))
    CompleteHeaderText(headerText, arguments.url, request.method);
  if (arguments.normalizeHeaderNames.value_or(true)) headerText = NormalizeHeaderNames(headerText);
  request.headers = HeaderTextToList(headerText);
  request.addDefaultHeaders = false;
  if (arguments.bodyBytes && !arguments.bodyBytes->empty()) {
    request.body = *arguments.bodyBytes;
  } else if (arguments.bodyText) {
    request.body = *arguments.bodyText;
  }
  if (arguments.cookies != nullptr) request.cookies = *arguments.cookies;
  request.mergeCookies = arguments.mergeCookies.value_or(true);
  request.followRedirects = !arguments.noRedirect.value_or(false);
  request.timeout = TimeoutOf(arguments);
  request.proxy = arguments.proxy;
  request.credentials = CredentialsOf(arguments);
  request.client = arguments.requestObject;
  request.abortRequested = arguments.abortRequested;
  request.acceptAnswer = arguments.acceptAnswer;
  request.maxBodyBytes = arguments.maxBodyBytes;
  request.bodySink = arguments.bodySink;
  return request;
}

Bytes Perform(const RequestArguments& arguments) {
  Text headerText = arguments.headers != nullptr ? *arguments.headers : Text();
  const HttpRequest request = RequestOf(arguments, headerText);
  std::optional<HttpResponse> response = PerformExchange(request);
  // Without a client handle nothing was sent, and no variable of the caller changes.
  if (!response) return {};

  if (arguments.headers != nullptr) *arguments.headers = std::move(headerText);
  if (arguments.responseHeaders != nullptr) *arguments.responseHeaders = response->headerText;
  if (arguments.statusCode != nullptr) *arguments.statusCode = response->status;
  const bool merged = arguments.cookies != nullptr && request.mergeCookies;
  if (arguments.cookies != nullptr && response->cookieJar)
    *arguments.cookies = *response->cookieJar;
  if (arguments.responseCookies != nullptr)
    *arguments.responseCookies = merged ? *arguments.cookies : response->cookies;
  return std::move(response->body);
}

}  // namespace

bool CookiesMayGoTo(std::string_view url) {
  struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
  };
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return false;
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  const auto part = [&parsed](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || value == nullptr)
      return std::string();
    std::string copy = ToLowerAscii(value);
    curl_free(value);
    return copy;
  };
  if (part(CURLUPART_SCHEME) == "https") return true;
  const std::string host = part(CURLUPART_HOST);
  // An IPv4 literal in 127.0.0.0/8 (curl writes it in dotted decimal), never a
  // name that merely starts so ("127.example.com").
  const bool loopbackAddress =
      host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || host == "[::1]" || loopbackAddress;
}

RequestObject::RequestObject() : handle_(std::make_unique<Handle>()) {
  SharedCurlCaches();  // global initialisation before the first easy handle
  handle_->easy.reset(curl_easy_init());
}

RequestObject::~RequestObject() = default;

Bytes WebRequest(const RequestArguments& arguments) {
  try {
    return Perform(arguments);
  } catch (...) {
    // Only an allocation can fail here; the caller sees a failed exchange.
    return {};
  }
}

}  // namespace bv
