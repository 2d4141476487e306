#include "net/http_exchange.h"

#include <curl/curl.h>

#include <array>
#include <utility>

#include "curl_handles.h"
#include "net/header_texts.h"
#include "net/network_defaults.h"
#include "request_headers.h"
#include "transfer_state.h"

namespace bv {
namespace {

// Enough for any real chain of redirects; a loop ends as a failed exchange.
constexpr long kMaxRedirects = 10;
// The receive buffer of an answer that streams to a sink (a stream's ranges).
// libcurl's default of 16 KiB costs a poll, a receive, a callback and a write per
// 16 KiB: a 1 MiB range paid 64 of each. A larger buffer lets one receive take
// what the socket holds; libcurl keeps it only while the exchange runs.
constexpr long kStreamingBufferBytes = 128L << 10;

constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// The callbacks and the bounds they keep.
void SetCollection(CURL* easy, const HttpRequest& request, TransferState& state) {
  state.easy = easy;
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  if (request.acceptAnswer) state.acceptAnswer = &request.acceptAnswer;
  // A body held in memory is bounded even when the caller named no limit: pages,
  // API answers and pictures are far smaller, and a host that sends without end
  // must not take the memory. A sink holds nothing, so its limit is the caller's.
  state.maxBodyBytes = request.maxBodyBytes;
  state.callerLimit = request.maxBodyBytes.has_value();
  if (!state.maxBodyBytes && !request.bodySink) state.maxBodyBytes = kDefaultMaxBodyBytes;
  if (request.bodySink) {
    state.bodySink = &request.bodySink;
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kStreamingBufferBytes);
  }
  if (request.abortRequested) {
    state.abortRequested = &request.abortRequested;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
}

// Protocol, time-outs, proxy, address and redirects.
void SetTransport(CURL* easy, const HttpRequest& request, char* errorBuffer) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (CURLSH* const share = SharedCurlCaches(); share != nullptr)
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Bodies come back exactly as sent; gzip pages are unpacked by their callers.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (request.timeout) {
    const long seconds = static_cast<long>(request.timeout->count());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
}

// The caller's proxy, else the process's (the Proxy setting); with neither,
// libcurl reads https_proxy, all_proxy and no_proxy itself. Credentials go to
// whom they are for; those of the proxy are also sent with the first request, as
// a Proxy-Authorization header that reaches the proxy only (also on a CONNECT
// tunnel), never the server.
void SetProxy(CURL* easy, const HttpRequest& request, const Text& proxy, HeaderList& proxyHeaders) {
  if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  // The Proxy setting is meant for every request: a no_proxy list in the
  // environment, made for other programs, does not send some around it.
  if (!request.proxy && !proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (proxy.empty() || !request.credentials || request.credentials->user.empty()) return;
  const Credentials& credentials = *request.credentials;
  if (credentials.target == CredentialTarget::Proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, credentials.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, credentials.password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    proxyHeaders.Add("Proxy-Authorization",
                     "Basic " + Base64Encode(credentials.user + ":" + credentials.password));
  } else {
    curl_easy_setopt(easy, CURLOPT_USERNAME, credentials.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials.password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
  }
}

// The Cookie header first, then the caller's headers (completed with the
// defaults) in their order. `jar` is the request's cookie text, cleaned here of
// "Cookie:" markers when it is sent.
void SetHeaders(CURL* easy, const HttpRequest& request, std::optional<Text>& jar,
                HeaderList& requestHeaders, const HeaderList& proxyHeaders) {
  if (jar && CookiesMayGoTo(request.url)) {
    if (!jar->empty() && ContainsText(*jar, "Cookie:", true))
      jar = ReplaceAll(*jar, "Cookie:", "", true);
    requestHeaders.Add("Cookie", *jar);
  }
  const std::vector<HttpHeader> headers =
      request.addDefaultHeaders ? WithDefaultHeaders(request.headers, request.url, request.method)
                                : request.headers;
  for (const HttpHeader& header : headers) requestHeaders.Add(header.name, header.value);
  // libcurl would put its own Accept in front of ours, announce a POST body as a
  // form, or hold a body back for "100 Continue"; only the headers set above go out.
  requestHeaders.Suppress("Accept");
  requestHeaders.Suppress("Content-Type");
  requestHeaders.Suppress("Expect");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders.get());
  if (proxyHeaders.get() != nullptr) {
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders.get());
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  }
}

void SetBody(CURL* easy, const HttpRequest& request) {
  const std::string_view body = request.body;
  const HttpMethod method = request.method;
  if (!body.empty() || method == HttpMethod::Post) {
    // A null pointer would make libcurl read the body from its read callback.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  if (method == HttpMethod::Head) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method != HttpMethod::Post && (method != HttpMethod::Get || !body.empty())) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kMethodNames[static_cast<std::size_t>(method)]);
  }
}

TransferError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransferError::Dns;
    case CURLE_COULDNT_CONNECT:
      return TransferError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferError::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      return TransferError::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransferError::Aborted;
    case CURLE_FILESIZE_EXCEEDED:
      return TransferError::TooLarge;
    default:
      return TransferError::Other;
  }
}

// The response of a finished transfer. Nothing of a failed exchange is handed
// out, not even a part of it; the jar is given back all the same.
HttpResponse Collect(CURL* easy, CURLcode code, TransferState& state, const char* errorBuffer) {
  HttpResponse response;
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK && status != 0) {
    response.status = static_cast<int>(status);
    response.headerText = std::move(state.headerText);
    response.body = std::move(state.body);
    response.cookies = CollectResponseCookies(response.headerText);
    return response;
  }
  if (code == CURLE_OK) {
    response.error = TransferError::Other;
    response.errorMessage = "the answer had no status";
  } else if (state.stoppedBy != TransferError::None) {
    response.error = state.stoppedBy;
    response.errorMessage = state.stopReason;
  } else {
    response.error = ErrorOf(code);
    response.errorMessage = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  }
  return response;
}

}  // namespace

std::optional<HttpResponse> PerformExchange(const HttpRequest& request) {
  // Declared before everything the handle is given pointers to, so it is reset
  // only after they are gone and before anything else can use it.
  const EasyLease lease(request.client);
  CURL* const easy = lease.get();
  if (easy == nullptr) return std::nullopt;

  char errorBuffer[CURL_ERROR_SIZE] = {};
  TransferState state;
  const Text proxy = request.proxy.value_or(Text(CurrentNetworkDefaults().proxy));
  std::optional<Text> jar = request.cookies;
  HeaderList requestHeaders;
  HeaderList proxyHeaders;
  SetTransport(easy, request, errorBuffer);
  SetCollection(easy, request, state);
  SetProxy(easy, request, proxy, proxyHeaders);
  SetHeaders(easy, request, jar, requestHeaders, proxyHeaders);
  SetBody(easy, request);

  const CURLcode code = curl_easy_perform(easy);
  HttpResponse response = Collect(easy, code, state, errorBuffer);
  if (jar && request.mergeCookies) {
    response.cookieJar = MergeCookies(*jar, response.cookies);
  } else {
    response.cookieJar = std::move(jar);
  }
  return response;
}

HttpResponse SendHttpRequest(const HttpRequest& request) {
  try {
    if (std::optional<HttpResponse> response = PerformExchange(request))
      return std::move(*response);
    HttpResponse failed;
    failed.error = TransferError::Other;
    failed.errorMessage = "no HTTP client handle could be made";
    failed.cookieJar = request.cookies;
    return failed;
  } catch (...) {
    // Only an allocation can fail here; the caller sees a failed exchange.
    HttpResponse failed;
    failed.error = TransferError::Other;
    failed.errorMessage = "out of memory";
    try {
      failed.cookieJar = request.cookies;
    } catch (...) {
      // Without memory for a copy the jar stays out; the caller keeps its own.
    }
    return failed;
  }
}

std::string_view TransferErrorName(TransferError error) {
  switch (error) {
    case TransferError::None:
      return "none";
    case TransferError::Dns:
      return "dns";
    case TransferError::Connect:
      return "connect";
    case TransferError::Tls:
      return "tls";
    case TransferError::Timeout:
      return "timeout";
    case TransferError::Aborted:
      return "aborted";
    case TransferError::TooLarge:
      return "too large";
    case TransferError::Other:
      return "other";
  }
  return "other";
}

Failure TransferFailure(const HttpResponse& response) {
  const FailureKind kind =
      response.error == TransferError::Aborted ? FailureKind::Stopped : FailureKind::Network;
  std::string message(TransferErrorName(response.error));
  if (!response.errorMessage.empty()) message += ": " + response.errorMessage;
  return Failure{.kind = kind, .message = std::move(message), .path = {}, .error = 0};
}

}  // namespace bv
