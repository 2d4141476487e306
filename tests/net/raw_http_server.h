#pragma once
// A loopback HTTP listener for tests that must see a request exactly as it went over
// the wire (header order, spelling, duplicates), which a parsing server hides, or
// that need a server that stops answering.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bv::test {

class RawHttpServer {
 public:
  // Answers every request with `response`. An empty response never answers; with
  // `stallAfterResponse` the server sends `response` once and then goes silent
  // without closing the connection.
  explicit RawHttpServer(std::string response, bool stallAfterResponse = false);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(std::string_view path = "/") const;

  // Every request received so far, head and body as they arrived.
  std::vector<std::string> Requests() const;

 private:
  void Accept();
  void Serve(int fd);
  bool WaitReadable(int fd) const;

  const std::string response_;
  const bool stallAfterResponse_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;  // touched only by the accept thread
  std::thread acceptor_;
};

// The lines of a raw request's head after the request line, without CR LF.
std::vector<std::string> HeaderLines(std::string_view request);
// The request line.
std::string RequestLine(std::string_view request);
// What follows the blank line.
std::string RequestBody(std::string_view request);

}  // namespace bv::test
