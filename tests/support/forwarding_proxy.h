#pragma once
// An HTTP proxy on 127.0.0.1 that records what passes through it: requests in
// absolute form ("GET http://127.0.0.1:8080/x HTTP/1.1") are passed on to their
// origin in origin form, one request per connection; CONNECT opens a tunnel that
// carries whatever the client sends (a TLS handshake, say). It only forwards to
// 127.0.0.1 and localhost, so a test that goes through it never leaves the machine;
// other targets get 502.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bv::test {

struct ProxiedRequest {
  std::string method;  // "GET", "CONNECT", ...
  std::string target;  // as sent: an absolute address, or host:port for CONNECT
  std::optional<std::string> proxyAuthorization;  // the Proxy-Authorization header
  int status = 0;  // what the proxy answered itself (200 or 502 for CONNECT, 502 for
                   // a refused target), 0 when the origin answered
};

class ForwardingProxy {
 public:
  ForwardingProxy();
  ~ForwardingProxy();
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", with "user:password@" when given.
  std::string Address(const std::string& credentials = {}) const;
  std::vector<ProxiedRequest> Requests() const;

 private:
  void AcceptLoop();
  void Serve(int client);
  void Record(ProxiedRequest request);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<ProxiedRequest> requests_;
};

}  // namespace bv::test
