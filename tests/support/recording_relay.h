#pragma once
// A TCP relay (on 127.0.0.1 unless told otherwise) in front of a test server that records every
// HTTP request head exactly as the client sent it: header names, their order and raw values (the
// server library percent-decodes header values, which would hide a cookie such as
// "SESSDATA=ab%2Ccd").

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace bv::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query, undecoded
  std::string path;    // the target's path, percent-decoded
  std::string query;   // the part of target after "?", undecoded
  // Header fields in the order sent, names and values as sent (value without the
  // blanks around it).
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> cookie;  // the Cookie header, when one was sent
  // When the head had arrived whole, for tests of how requests are spaced.
  std::chrono::steady_clock::time_point at{};

  // The first value of the header (case-insensitive name), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
};

class RecordingRelay {
 public:
  using Sink = std::function<void(RecordedRequest)>;

  // Listens on `host` and relays to 127.0.0.1:backendPort; `sink` gets each
  // request head (on a relay thread) before the head is passed on, so it is
  // recorded before any answer.
  RecordingRelay(int backendPort, Sink sink, const std::string& host = "127.0.0.1");
  ~RecordingRelay();
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;

  int port() const { return port_; }

 private:
  void AcceptLoop();
  void Relay(int client);

  int backendPort_;
  Sink sink_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace bv::test
