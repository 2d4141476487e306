// The size probe reads Content-Range whatever the case of its name: some hosts
// (and proxies before them) write "content-range", and a probe that missed it
// would take a complete stream for one without a size.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "transfer/range_fetch.h"

namespace bv::test {
namespace {

// Answers every request on 127.0.0.1 with one fixed response, header names spelt
// exactly as given (a parsing server library would rewrite them).
class FixedAnswerServer {
 public:
  explicit FixedAnswerServer(std::string response)
      : response_(std::move(response)), listener_(ListenOnLoopback(8, "FixedAnswerServer")) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~FixedAnswerServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_.fd);
  }
  FixedAnswerServer(const FixedAnswerServer&) = delete;
  FixedAnswerServer& operator=(const FixedAnswerServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(listener_.port) + "/s"; }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd entry{listener_.fd, POLLIN, 0};
      if (::poll(&entry, 1, 50) != 1) continue;
      const int connection = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ReadRequestHead(connection);
      [[maybe_unused]] const ssize_t sent = ::write(connection, response_.data(), response_.size());
      ::close(connection);
    }
  }

  const std::string response_;
  const LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::string PartialAnswer(const std::string& contentRangeLine) {
  return "HTTP/1.1 206 Partial Content\r\n" + contentRangeLine +
         "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab";
}

TEST(ProbeHeaderCaseTest, TheSizeComesFromContentRangeInAnyCase) {
  struct Case {
    const char* name;
    std::string line;
    std::int64_t size;
  };
  const Case cases[] = {
      {.name = "as usually written", .line = "Content-Range: bytes 0-1/123456", .size = 123456},
      {.name = "lower case", .line = "content-range: bytes 0-1/123456", .size = 123456},
      {.name = "upper case, no space", .line = "CONTENT-RANGE:bytes 0-1/123456", .size = 123456},
      {.name = "blanks around the value",
       .line = "content-range: \t bytes 0-1/123456 ",
       .size = 123456},
      {.name = "another range than asked", .line = "content-range: bytes 5-6/123456", .size = 0},
      {.name = "another header's name", .line = "X-Content-Range: bytes 0-1/123456", .size = 0},
      {.name = "no size", .line = "content-range: bytes 0-1/*", .size = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedAnswerServer server(PartialAnswer(c.line));
    const ProbeAnswer probed = ProbeStream(server.Url(), "http://referer/", "0-1", nullptr, {},
                                           DefaultRetryPauses());
    EXPECT_EQ(probed.total, c.size);
    EXPECT_EQ(probed.status, 206);
  }
}

}  // namespace
}  // namespace bv::test
