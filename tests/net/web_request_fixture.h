#pragma once
// What the web request tests share: a test server on loopback, a call that
// collects every out-argument, and short ways to write an argument list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "http_server.h"
#include "loopback_listener.h"
#include "net/gzip.h"
#include "net/web_request.h"
#include "raw_http_server.h"

namespace bv::webtest {

using test::BodySink;
using test::HeaderLines;
using test::HttpServer;
using test::HttpServerOptions;
using test::ListenOnLoopback;
using test::RawHttpServer;
using test::RequestBody;
using test::RequestLine;
using test::ServerRequest;
using test::ServerResponse;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

inline const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
inline const std::string kUserAgentLine = "User-Agent: " + std::string(kDefaultUserAgent);

// A test server on an ephemeral loopback port, started once its routes are set.
class LocalServer {
 public:
  void Start() { port_ = server.Start("127.0.0.1"); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  HttpServer server{HttpServerOptions{.keepAliveSeconds = 1}};

 private:
  int port_ = 0;
};

// "/from" answers 302 with Location "/to"; "/to" answers "arrived".
inline void ServeRedirect(LocalServer& local) {
  local.server.Get("/from", [](const ServerRequest&, ServerResponse& response) {
    response.SetRedirect("/to", 302);
  });
  local.server.Get("/to", [](const ServerRequest&, ServerResponse& response) {
    response.SetContent("arrived", "text/plain");
  });
}

// What a call hands back through its out-arguments.
struct Answer {
  Bytes body;
  Text headers;
  int status = -1;
  Text responseCookies;
};

inline Answer Call(RequestArguments arguments) {
  Answer answer;
  arguments.responseHeaders = &answer.headers;
  arguments.statusCode = &answer.status;
  arguments.responseCookies = &answer.responseCookies;
  answer.body = WebRequest(arguments);
  return answer;
}

inline RequestArguments To(const std::string& url) {
  RequestArguments arguments;
  arguments.url = url;
  return arguments;
}

inline RequestArguments To(const std::string& url, RequestObject& object, bool noRedirect = false) {
  RequestArguments arguments = To(url);
  arguments.requestObject = &object;
  arguments.noRedirect = noRedirect;
  return arguments;
}

inline int UnusedPort() {
  RawHttpServer server("");
  return server.port();  // closed again when the server goes
}

}  // namespace bv::webtest
