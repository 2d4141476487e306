#include "net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "net/curl_handles.h"
#include "net/header_texts.h"
#include "net/network_defaults.h"

namespace bv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr long kDefaultTimeoutSeconds = 15;
// Enough for any real chain of redirects; a loop ends as a failed exchange.
constexpr long kMaxRedirects = 10;
// A Content-Length is only a hint for the first allocation; a server that claims
// gigabytes must not make us reserve them before a byte has arrived.
constexpr std::size_t kMaxReserve = 16u << 20;
// The receive buffer of an answer that streams to a sink (a stream's ranges).
// libcurl's default of 16 KiB costs a poll, a receive, a callback and a write per
// 16 KiB: a 1 MiB range paid 64 of each. A larger buffer lets one receive take
// what the socket holds; libcurl keeps it only while the exchange runs.
constexpr long kStreamingBufferBytes = 128L << 10;

constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;
constexpr int kMethodHead = 2;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// What one exchange collects through libcurl's callbacks.
struct Exchange {
  CURL* easy = nullptr;
  Bytes body;
  bool reserved = false;  // the body of the current response has had its reservation
  Text headerText;
  bool inHeaderBlock = false;
  const std::function<bool()>* abortRequested = nullptr;
  const std::function<bool(int, const Text&)>* acceptAnswer = nullptr;
  std::optional<std::size_t> maxBodyBytes;
  bool callerLimit = false;  // maxBodyBytes is the caller's, not the default bound
  const std::function<bool(std::string_view)>* bodySink = nullptr;
  std::size_t sunkBytes = 0;  // of the current response, when a sink takes the body
};

// Keeps the header block of the final response only: every status line (a 1xx
// answer, a followed redirect, a proxy's CONNECT answer) starts over, and trailers
// after the blank line are left out. Each line keeps its CR LF so that a caller
// can cut a value out up to the line end.
size_t OnHeader(char* buffer, size_t size, size_t count, void* userdata) {
  auto& exchange = *static_cast<Exchange*>(userdata);
  const size_t total = size * count;
  try {
    std::string_view line(buffer, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      exchange.headerText.clear();
      exchange.body.clear();
      exchange.sunkBytes = 0;
      exchange.reserved = false;
      exchange.inHeaderBlock = true;
    } else if (line.empty()) {
      const bool blockEnds = exchange.inHeaderBlock;  // not the end of trailers
      exchange.inHeaderBlock = false;
      if (blockEnds && exchange.acceptAnswer != nullptr) {
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        if (!(*exchange.acceptAnswer)(static_cast<int>(status), exchange.headerText)) return 0;
      }
    } else if (exchange.inHeaderBlock) {
      exchange.headerText.append(line);
      exchange.headerText.append(kCrLf);
    }
  } catch (...) {
    return 0;  // out of memory: ends the transfer as a failure
  }
  return total;
}

// The room to reserve for a body: its announced length, else the caller's limit (a
// caller that bounds the body knows what it asked for: a range of the same size),
// never more than kMaxReserve. A chunked answer without either grows as it comes.
std::size_t BodyRoom(const Exchange& exchange) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    length = -1;
  const std::size_t limit = std::min(kMaxReserve, exchange.maxBodyBytes.value_or(kMaxReserve));
  if (length > 0) return std::min(static_cast<std::size_t>(length), limit);
  return exchange.callerLimit ? limit : 0;
}

size_t OnBody(char* buffer, size_t size, size_t count, void* userdata) {
  auto& exchange = *static_cast<Exchange*>(userdata);
  const size_t total = size * count;
  try {
    if (!PaceReceivedBytes(total, exchange.abortRequested)) return CURL_WRITEFUNC_ERROR;
    if (exchange.bodySink != nullptr) {
      exchange.sunkBytes += total;
      if (exchange.maxBodyBytes && exchange.sunkBytes > *exchange.maxBodyBytes)
        return CURL_WRITEFUNC_ERROR;
      return (*exchange.bodySink)(std::string_view(buffer, total)) ? total : CURL_WRITEFUNC_ERROR;
    }
    if (!exchange.reserved) {
      // Reserved at the first body bytes, so HEAD answers and skipped redirect
      // bodies cost nothing; growing by doubling would copy a 1 MiB range about
      // once more and fault in fresh pages at every step.
      exchange.reserved = true;
      exchange.body.reserve(BodyRoom(exchange));
    }
    if (exchange.maxBodyBytes && exchange.body.size() + total > *exchange.maxBodyBytes)
      return CURL_WRITEFUNC_ERROR;
    exchange.body.append(buffer, total);
  } catch (...) {
    return CURL_WRITEFUNC_ERROR;
  }
  return total;
}

int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& exchange = *static_cast<const Exchange*>(userdata);
  try {
    return (exchange.abortRequested != nullptr && (*exchange.abortRequested)()) ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// RFC 7230 token characters: anything else in a header name would corrupt the
// request, so such a header is not set.
bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// A line break inside a value would start a header of the sender's choosing.
bool IsHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The headers handed to libcurl, in the order they were set. An empty value makes
// "Name:", which libcurl reads as "do not send": setting a header to the empty text
// removes it, as it does on the platform client.
class HeaderList {
 public:
  bool Add(std::string_view name, std::string_view value) {
    if (!IsHeaderName(name) || !IsHeaderValue(value)) return false;
    Text line(name);
    line += ':';
    if (!value.empty()) {
      line += ' ';
      line += value;
    }
    return Append(line);
  }

  // An entry that only stops libcurl from adding its own header of that name.
  bool Suppress(std::string_view name) { return Append(Text(name) + ":"); }

  curl_slist* get() const { return list_.get(); }

 private:
  bool Append(const Text& line) {
    curl_slist* extended = curl_slist_append(list_.get(), line.c_str());
    if (extended == nullptr) return false;
    list_.release();
    list_.reset(extended);
    return true;
  }

  SlistPtr list_;
};

// Each default line is appended when its test text occurs nowhere in the header text
// (case-insensitive); later tests see the lines appended before them.
void CompleteHeaders(Text& headers, const std::string& url, int method) {
  const std::pair<std::string_view, Text> defaults[] = {
      {"Accept:", "Accept: */*"},
      {"Referer:", "Referer: " + url},
      {"Accept-Language:", "Accept-Language: zh-cn"},
      {"User-Agent:", "User-Agent: " + Text(kDefaultUserAgent)},
      {"Content-Type:", "Content-Type: application/x-www-form-urlencoded"},
  };
  for (const auto& [test, line] : defaults) {
    if (test == "Content-Type:" && method != kMethodPost) continue;
    if (ContainsText(headers, test, true)) continue;
    headers += kCrLf;
    headers += line;
  }
}

void AddHeaderLines(HeaderList& list, const Text& headers) {
  if (FindText(headers, kCrLf) == kNotFound) {
    list.Add(HeaderLineName(headers), HeaderLineValue(headers));
    return;
  }
  for (const Text& line : SplitText(headers, kCrLf)) {
    if (line.empty()) continue;
    const Text name = HeaderLineName(line);
    const Text value = HeaderLineValue(line);
    // The client keeps connections alive by itself.
    if (name == "Connection" && value == "keep-alive") continue;
    list.Add(name, value);
  }
}

Bytes Perform(const RequestArguments& arguments) {
  int method = arguments.method.value_or(kMethodGet);
  if (method < 0 || method >= static_cast<int>(kMethodNames.size())) method = kMethodGet;

  CURLSH* const share = SharedCurlCaches();
  // Declared before everything the handle is given pointers to, so it is reset
  // only after they are gone and before anything else can use it.
  const EasyLease lease(arguments.requestObject);
  CURL* const easy = lease.get();
  if (easy == nullptr) return {};

  Exchange exchange;
  exchange.easy = easy;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (share != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Bodies come back exactly as sent; gzip pages are unpacked by their callers.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  if (arguments.acceptAnswer) exchange.acceptAnswer = &arguments.acceptAnswer;
  // A body held in memory is bounded even when the caller named no limit: pages,
  // API answers and pictures are far smaller, and a host that sends without end
  // must not take the memory. A sink holds nothing, so its limit is the caller's.
  exchange.maxBodyBytes = arguments.maxBodyBytes;
  exchange.callerLimit = arguments.maxBodyBytes.has_value();
  if (!exchange.maxBodyBytes && !arguments.bodySink) exchange.maxBodyBytes = kDefaultMaxBodyBytes;
  if (arguments.bodySink) {
    exchange.bodySink = &arguments.bodySink;
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kStreamingBufferBytes);
  }
  if (arguments.abortRequested) {
    exchange.abortRequested = &arguments.abortRequested;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }

  // Connecting gets the time-out outright; sending and receiving end when less than
  // one byte per second moved over the same number of seconds.
  const int timeoutSeconds = arguments.timeoutSeconds.value_or(0);
  if (timeoutSeconds != -1) {
    const long seconds = timeoutSeconds >= 1 ? timeoutSeconds : kDefaultTimeoutSeconds;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
  }

  // The caller's proxy, else the process's (the Proxy setting); with neither,
  // libcurl reads https_proxy, all_proxy and no_proxy itself.
  const NetworkDefaults defaults = CurrentNetworkDefaults();
  const Text proxy = arguments.proxy.value_or(Text(defaults.proxy));
  if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  // The Proxy setting is meant for every request: a no_proxy list in the
  // environment, made for other programs, does not send some around it.
  if (!arguments.proxy && !defaults.proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_URL, arguments.url.c_str());
  const bool followRedirects = !arguments.noRedirect.value_or(false);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);

  Text ownHeaders;
  Text& headers = arguments.headers != nullptr ? *arguments.headers : ownHeaders;
  if (arguments.completeHeaders.value_or(true)) CompleteHeaders(headers, arguments.url, method);
  if (arguments.normalizeHeaderNames.value_or(true)) headers = NormalizeHeaderNames(headers);

  HeaderList requestHeaders;
  HeaderList proxyHeaders;
  const Text proxyUser = arguments.proxyUser.value_or(Text());
  const Text proxyPassword = arguments.proxyPassword.value_or(Text());
  if (!proxy.empty() && !proxyUser.empty()) {
    const int target = arguments.credentialTarget.value_or(1);
    if (target == 1) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
      // Sent to the proxy only (also on a CONNECT tunnel), never to the server.
      proxyHeaders.Add("Proxy-Authorization",
                       "Basic " + Base64Encode(proxyUser + ":" + proxyPassword));
    } else if (target == 0) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, proxyUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, proxyPassword.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
  }

  if (arguments.cookies != nullptr && CookiesMayGoTo(arguments.url)) {
    Text& cookies = *arguments.cookies;
    if (!cookies.empty() && ContainsText(cookies, "Cookie:", true))
      cookies = ReplaceAll(cookies, "Cookie:", "", true);
    requestHeaders.Add("Cookie", cookies);
  }
  AddHeaderLines(requestHeaders, headers);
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

  std::string_view body;
  if (arguments.bodyBytes && !arguments.bodyBytes->empty()) {
    body = *arguments.bodyBytes;
  } else if (arguments.bodyText) {
    body = *arguments.bodyText;
  }
  if (!body.empty() || method == kMethodPost) {
    // A null pointer would make libcurl read the body from its read callback.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  if (method == kMethodHead) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method != kMethodPost && (method != kMethodGet || !body.empty())) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kMethodNames[method]);
  }

  const CURLcode result = curl_easy_perform(easy);
  long status = 0;
  if (result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK || status == 0) {
    // Nothing of a failed exchange is handed out, not even a part of it.
    exchange.body.clear();
    exchange.headerText.clear();
    status = 0;
  }
  if (arguments.responseHeaders != nullptr) *arguments.responseHeaders = exchange.headerText;
  if (arguments.statusCode != nullptr) *arguments.statusCode = static_cast<int>(status);

  Text responseCookies = CollectResponseCookies(exchange.headerText);
  if (arguments.mergeCookies.value_or(true) && arguments.cookies != nullptr)
    responseCookies = MergeCookies(*arguments.cookies, responseCookies);
  if (arguments.responseCookies != nullptr) *arguments.responseCookies = responseCookies;
  return std::move(exchange.body);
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
