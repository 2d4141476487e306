#pragma once
// The HTTP server the test stand-ins are built on: handlers registered by method and
// path pattern, a plain view of each request and a response to fill in, with bodies
// that may be produced piece by piece (paced, cut short, or held).
//
// The library behind it lives in http_server.cpp alone: a test that only registers
// handlers should not compile a whole HTTP implementation.

#include <openssl/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bv::test {

// Header names compare without regard to case, as HTTP has them.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

struct ServerRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string target;  // as sent: path and query, undecoded
  std::string body;
  // The whole path, then the groups of the pattern the handler was registered with.
  std::vector<std::string> matches;
  HttpHeaders headers;
  std::multimap<std::string, std::string> params;  // the query, decoded
  int remotePort = 0;

  bool HasHeader(std::string_view name) const;
  // The first value of the header, or "" when it was not sent.
  std::string Header(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  std::string Param(std::string_view name) const;
};

// Where a body source writes its pieces; Write is false once the client is gone.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
  // The body is complete (for a body of unknown length: the last chunk goes out).
  virtual void Done() = 0;
};

// Called for the bytes at `offset`; false abandons the connection, as a reset does.
using SizedBodySource = std::function<bool(std::size_t offset, std::size_t length, BodySink&)>;
using ChunkedBodySource = std::function<bool(std::size_t offset, BodySink&)>;

struct ServerResponse {
  int status = -1;  // -1: 200, or whatever the server makes of a missing handler
  HttpHeaders headers;
  std::string body;

  void SetHeader(const std::string& name, const std::string& value);
  void SetContent(std::string content, const std::string& contentType);
  // Location and a 3xx status (302 unless a 3xx is given).
  void SetRedirect(const std::string& location, int redirectStatus = 302);
  // A body of `length` bytes with its length announced; a ranged request gets the
  // range cut out of it, with Content-Range written by the server.
  void SetSizedBody(std::size_t length, const std::string& contentType, SizedBodySource source);
  // A body sent chunked, its length untold.
  void SetChunkedBody(const std::string& contentType, ChunkedBodySource source);

  // What the setters leave for the server to send; read by the server only.
  struct Source {
    std::string contentType;
    std::size_t length = 0;
    SizedBodySource sized;
    ChunkedBodySource chunked;
  };
  std::shared_ptr<Source> source;
  std::string contentType;  // set by SetContent, sent with the body
};

using ServerHandler = std::function<void(const ServerRequest&, ServerResponse&)>;

struct HttpServerOptions {
  // Stopping waits for idle kept-alive connections to time out.
  int keepAliveSeconds = 5;
  int keepAliveMaxCount = 5;  // requests per connection
  bool tcpNoDelay = false;
  int threads = 0;  // connections served at once; 0: the library's default
  // Serves HTTPS with this certificate and key when both are set (not owned).
  X509* certificate = nullptr;
  EVP_PKEY* privateKey = nullptr;
};

class HttpServer {
 public:
  explicit HttpServer(const HttpServerOptions& options = {});
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // `pattern` is a regular expression the whole path must match. Register before
  // Start.
  void Get(const std::string& pattern, ServerHandler handler);
  void Post(const std::string& pattern, ServerHandler handler);

  // Listens on an ephemeral port of `host` and serves from a thread of its own;
  // returns once requests are answered. The port, or -1 when it cannot listen.
  int Start(const std::string& host = "127.0.0.1");
  void Stop();
  int port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = -1;
};

// Percent-decodes a path ("+" stays "+").
std::string DecodeUrlPath(const std::string& text);

}  // namespace bv::test
