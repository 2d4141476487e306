#pragma once
// A bare TCP listener on 127.0.0.1 that records the first bytes of every
// connection and closes it. Stands where a test needs to see that a request was
// attempted but cannot serve it, e.g. an https address: the first bytes then are a
// TLS handshake record, and the client's request fails.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bv::test {

class ConnectionRecorder {
 public:
  ConnectionRecorder();
  ~ConnectionRecorder();
  ConnectionRecorder(const ConnectionRecorder&) = delete;
  ConnectionRecorder& operator=(const ConnectionRecorder&) = delete;

  int port() const { return port_; }
  // The first bytes (up to 4 KiB, or what came within a second) of each
  // connection, in order.
  std::vector<std::string> Connections() const;

 private:
  void Loop();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> connections_;
};

// True when the bytes begin a TLS handshake record (a ClientHello).
bool IsTlsHandshake(const std::string& firstBytes);

}  // namespace bv::test
