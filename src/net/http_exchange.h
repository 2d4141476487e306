#pragma once
// One complete, synchronous HTTP exchange over libcurl, described by a request value
// and answered by a response value that says why an exchange failed.
//
// Callable from any thread. Unless the request names a RequestObject, a call takes
// an idle client handle from a process-wide pool and gives it back reset, with its
// kept-alive connections, so consecutive requests to one host reuse one; each handle
// keeps its own connections and is used by one call at a time. A process-wide,
// locked share handle keeps only the DNS and TLS session caches. Failures never
// throw: the response then carries no status, headers or body, and its error kind
// and message say what went wrong.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/text.h"

namespace bv {

// A reusable client handle. Owned by the caller; use it from one thread at a time.
class RequestObject {
 public:
  RequestObject();
  ~RequestObject();
  RequestObject(const RequestObject&) = delete;
  RequestObject& operator=(const RequestObject&) = delete;

  struct Handle;
  Handle& handle() { return *handle_; }

 private:
  std::unique_ptr<Handle> handle_;
};

enum class HttpMethod { Get, Post, Head, Put, Options, Delete, Trace, Connect };

struct HttpHeader {
  Text name;
  Text value;  // empty: the client's own header of this name is not sent
};

// Why an exchange gave no answer. The kinds a user can act on are told apart: a
// name that does not resolve, a host that refuses, a broken TLS handshake or
// certificate, a host that stops sending.
enum class TransferError {
  None,
  Dns,       // the host (or the proxy) name did not resolve
  Connect,   // no connection could be opened
  Tls,       // the TLS handshake or the peer's certificate failed
  Timeout,   // connecting took too long, or the transfer stalled
  Aborted,   // the caller stopped it: abort, a refused answer, a sink that declined
  TooLarge,  // the body outgrew maxBodyBytes
  Other,     // anything else: a broken answer, no client handle, out of memory
};

// A short English name of the kind ("dns", "timeout"), for logs and error details.
std::string_view TransferErrorName(TransferError error);

// Whose the credentials are.
enum class CredentialTarget { Proxy, Server };

struct Credentials {
  Text user;
  Text password;
  CredentialTarget target = CredentialTarget::Proxy;
};

inline constexpr std::chrono::seconds kDefaultTimeout{15};

// The bound on a body held in memory when the caller names none: far above any
// page, API answer or picture of the site.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{32} << 20;

// The default User-Agent line's value, for servers and tests that check it.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Sent in this order. A header whose name or value would break the request (a
  // name outside the token characters, a line break in a value) is left out.
  std::vector<HttpHeader> headers;
  // Appends, in this order, Accept "*/*", Referer = url, Accept-Language "zh-cn",
  // the default User-Agent and (for a POST) the form Content-Type, each only when
  // `headers` has no header of that name (in any case).
  bool addDefaultHeaders = true;
  // Sent for POST, or for any method when not empty.
  std::string body;
  // The cookie jar, name=value pairs separated by "; ": sent as the first header
  // (where CookiesMayGoTo allows), and given back in the response as cookieJar.
  std::optional<Text> cookies;
  // Merge the cookies the answer sets into the jar given back.
  bool mergeCookies = true;
  bool followRedirects = true;
  // Connecting gets this outright; sending and receiving end when less than one
  // byte per second moved over as many seconds. Nothing: libcurl's own time-outs.
  std::optional<std::chrono::seconds> timeout = kDefaultTimeout;
  // host:port. Nothing: the process's Proxy setting, else libcurl's environment.
  std::optional<Text> proxy;
  // Used only together with a proxy, and only when the user name is not empty.
  std::optional<Credentials> credentials;
  // A handle of the caller's to use instead of one from the pool.
  RequestObject* client = nullptr;

  // Polled while the exchange runs; returning true aborts it. Lets a closing window
  // stop a job.
  std::function<bool()> abortRequested;
  // Called once the header block of each answer has arrived (redirects and 1xx
  // included), with its status and header lines as the response's headerText
  // gives them; returning false aborts the exchange before its body is read. The
  // caller keeps what it needs: an aborted exchange hands out nothing.
  std::function<bool(int status, const Text& headers)> acceptAnswer;
  // A body longer than this aborts the exchange as soon as it is exceeded, so an
  // answer bigger than asked for is never held in memory. The exchange then fails
  // as a whole: no part of the body is handed out. When omitted, a body kept in
  // memory is bounded by kDefaultMaxBodyBytes; one that goes to a bodySink is not.
  std::optional<std::size_t> maxBodyBytes;
  // When set, the body goes here piece by piece as it arrives instead of into the
  // response (whose body stays empty), so a large answer is never held whole.
  // Returning false aborts the exchange. Only the pieces of an answer that
  // acceptAnswer let through arrive here.
  std::function<bool(std::string_view piece)> bodySink;
};

struct HttpResponse {
  int status = 0;  // 0 when the exchange failed
  // The final answer's header lines as the server wrote them, without the status
  // line, each ending in CR LF (so a value can be cut out up to its line end).
  Text headerText;
  Bytes body;  // exactly as sent: no content decoding
  // The name=value pairs of the answer's Set-Cookie lines, joined by "; ".
  Text cookies;
  // The request's jar as it was sent (without "Cookie:" markers), with the answer's
  // cookies merged in when mergeCookies is on: also after a failed exchange, which
  // merges nothing. Nothing when the request carried no jar (or, out of memory,
  // when not even a copy of it could be made: the caller then keeps its own).
  std::optional<Text> cookieJar;
  TransferError error = TransferError::None;
  std::string errorMessage;  // libcurl's own words for the failure

  bool answered() const { return error == TransferError::None; }
};

HttpResponse SendHttpRequest(const HttpRequest& request);

// A failed exchange as the project's Failure: Stopped when the caller aborted it,
// otherwise Network, with the cause named in the message ("timeout: ...").
Failure TransferFailure(const HttpResponse& response);

// Cookies (the login among them) travel only where nobody on the way can read
// them: over https, or to this machine itself (127.0.0.0/8, ::1, localhost), where
// plain http never leaves it. A jar for any other address sends no Cookie header
// (what the answer sets is still merged).
bool CookiesMayGoTo(std::string_view url);

}  // namespace bv
