#pragma once
// What the web request tests share: a cpp-httplib server on loopback, a call that
// collects every out-argument, and short ways to write an argument list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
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

#include "loopback_listener.h"
#include "net/gzip.h"
#include "net/web_request.h"
#include "raw_http_server.h"

namespace bv::webtest {

using test::HeaderLines;
using test::ListenOnLoopback;
using test::RawHttpServer;
using test::RequestBody;
using test::RequestLine;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

inline const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
inline const std::string kUserAgentLine = "User-Agent: " + std::string(kDefaultUserAgent);

// cpp-httplib on an ephemeral loopback port, started once its routes are set.
class LocalServer {
 public:
  LocalServer() { server.set_keep_alive_timeout(1); }
  ~LocalServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  void Start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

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
