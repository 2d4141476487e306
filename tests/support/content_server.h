#pragma once
// A content server on 127.0.0.1 for media streams: byte ranges the way a CDN
// serves them, with faults a test can inject.
//
// Answers: 200 with the whole stream without a Range header; 206 with
// "Content-Range: bytes a-b/total" (b clamped to total - 1) for "Range: bytes=a-b";
// 416 with "Content-Range: bytes */total" when a lies at or past the end; 403
// without a Referer header; 404 for unknown paths; 302 for redirects. The server is
// also reachable as "localhost", a second host name for the same streams.
//
// Starts in the constructor on an ephemeral port, stops in the destructor; every
// method is thread-safe. Every request is recorded, and so is the largest number of
// requests it was answering at once (a request counts until its body is sent).
// An optional rate cap paces every answer's body; a connection carries one answer
// at a time, so it caps each connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http_server.h"

namespace bv::test {

enum class FaultKind {
  ResetMidBody,        // half of the range, then the connection is dropped
  ServiceUnavailable,  // 503 instead of the range
  ShortBody,           // 206 with the right Content-Range but only half the bytes
  Stall,               // holds the answer until ReleaseStalls (or the server stops)
  OtherRange,          // 206 with other bytes than asked, and a Content-Range saying so
  WholeStream,         // ignores Range: 200 with the whole stream
  ChangedTotal,        // 206 with the bytes asked, but a total one byte larger
  Forbidden,           // 403, as an address past its deadline
  LowerCaseHeader,     // the right 206, its header written "content-range" as some CDNs do
};

struct Fault {
  FaultKind kind;
  // Hits only ranged requests starting here; any request of the path when empty.
  std::optional<std::int64_t> rangeStart;
  int times = 1;  // how many matching requests it hits
  int skip = 0;   // how many matching requests go through untouched before it hits
};

struct ContentRequest {
  std::string path;
  std::string target;  // as sent: the path and its query, undecoded
  std::string host;    // the Host header
  std::optional<std::string> range, referer, cookie;
  int status = 0;  // what the server answered (before a reset or a stall)
  int remotePort = 0;
  // When the answer was ready to go out (after any stall): its first body bytes
  // follow at once, so benchmarks take it as the time the first bytes were served.
  std::chrono::steady_clock::time_point answeredAt{};
};

class ContentServer {
 public:
  // `host`: the address to listen on (benchmarks serve from a network namespace).
  explicit ContentServer(const std::string& host = "127.0.0.1");
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  std::string origin() const;           // "http://<host>:<port>"
  std::string otherHostOrigin() const;  // "http://localhost:<port>"
  int port() const { return port_; }

  void AddStream(const std::string& path, std::string bytes);
  // Answers requests for `path` with 302 to the absolute `target`.
  void AddRedirect(const std::string& path, std::string target);
  void InjectFault(const std::string& path, Fault fault);
  // The address `path` expires when the first range starting at `rangeStart`
  // is asked for: that request and every later one for the path from that range
  // on get 403, as a signed address past its deadline (earlier ranges count as
  // asked in time). `onExpired` runs once, before any of those 403s is sent (a
  // test gives the site new addresses there). ClearFaults forgets it.
  void ExpireAt(const std::string& path, std::int64_t rangeStart,
                std::function<void()> onExpired = {});
  // Lets every stalled answer go on (normally) and stops stalling.
  void ReleaseStalls();
  // Forgets every fault not yet used up; stall faults injected later stall again.
  void ClearFaults();
  // Bytes per second for each answer's body from now on; 0 lifts the cap.
  void SetRateCap(std::int64_t bytesPerSecond);
  // Waits until `count` requests are being stalled at once; false after `timeout`.
  bool WaitForStall(std::chrono::milliseconds timeout, int count = 1);

  std::vector<ContentRequest> Requests() const;
  std::vector<ContentRequest> RequestsTo(const std::string& path) const;
  // TCP connections the server has seen (distinct client ports).
  int ConnectionCount() const;
  // The most requests answered at the same time since the start or ClearRequests.
  int MaxConcurrentRequests() const;
  void ClearRequests();

 private:
  void Serve(const ServerRequest& request, ServerResponse& response);
  std::optional<FaultKind> TakeFault(const std::string& path, std::optional<std::int64_t> start);
  // Under the lock: whether `path` has expired, now or before; the first time,
  // `onExpired` receives what is to run then.
  bool HasExpired(const std::string& path, std::optional<std::int64_t> start,
                  std::function<void()>& onExpired);
  // Runs the expiry's callback, or (for a refusal) waits until it has run.
  void SettleExpiry(const std::string& path, const std::function<void()>& onExpired,
                    bool refused);
  // Holds a stalled answer until the test releases the stalls.
  void HoldStall();

  // Counts a request as active for as long as it lives: held by the answer's body
  // source, so it ends when the body has been sent (or the connection dropped).
  class ActiveRequest;

  HttpServer server_;
  std::string host_;
  int port_ = -1;
  std::atomic<std::int64_t> rateCap_{0};

  mutable std::mutex mutex_;
  std::condition_variable stallChanged_;
  bool stallsReleased_ = false;
  int stalled_ = 0;
  std::map<std::string, std::shared_ptr<const std::string>> streams_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::vector<Fault>> faults_;
  struct Expiry {
    std::int64_t rangeStart = 0;
    std::function<void()> onExpired;
    bool expired = false;
    bool announced = false;  // onExpired has run: 403s may go out
  };
  std::condition_variable expiryAnnounced_;
  std::map<std::string, Expiry> expiries_;
  std::vector<ContentRequest> requests_;
  std::set<int> clientPorts_;
  int active_ = 0;
  int maxActive_ = 0;
};

// `size` bytes of a fixed pseudo-random pattern (the same for the same seed).
std::string PatternBytes(std::int64_t size, unsigned seed = 1);

}  // namespace bv::test
