/*
 * Gives every request on a loopback port the same fixed response and records the request bytes for
 * a test to compare. One thread accepts connections and starts another for each, which reads a
 * request, stores it under the mutex, answers, and goes on with the next on the same connection.
 * Threads wait for input in short polls that look at stopping_ in between, which is how the
 * destructor gets them to end.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "loopback_listener.h"

namespace bv::test {
namespace {

constexpr int kPollMilliseconds = 20;

// Owns one socket descriptor.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The search begins with a line break so that only the start of a header line matches, and 17 is
// the length of the searched text. Without the header the body counts as empty.
std::size_t ContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

RawHttpServer::RawHttpServer(std::string response, bool stallAfterResponse)
    : response_(std::move(response)), stallAfterResponse_(stallAfterResponse) {
  const test::LoopbackListener listener = test::ListenOnLoopback(16, "raw HTTP server");
  listenFd_ = listener.fd;
  port_ = listener.port;
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first because it adds to connections_ without a lock. The listening
// socket is closed when no thread polls it any more.
RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listenFd_);
}

std::string RawHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

bool RawHttpServer::WaitReadable(int fd) const {
  while (!stopping_) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, kPollMilliseconds) > 0) return true;
  }
  return false;
}

void RawHttpServer::Accept() {
  while (WaitReadable(listenFd_)) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void RawHttpServer::Serve(int fd) {
  const Socket connection(fd);
  std::string buffer;
  char chunk[65536];
  while (true) {
    // One request: the head up to the blank line, then Content-Length bytes of body.
    std::size_t headEnd;
    // With "POST / HTTP/1.1" and "Content-Length: 3" the head ends at 34, so 34 + 4 + 3 = 41 bytes
    // must have arrived.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos ||
           buffer.size() < headEnd + 4 + ContentLength(buffer.substr(0, headEnd + 2))) {
      if (!WaitReadable(fd)) return;
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const std::size_t requestEnd = headEnd + 4 + ContentLength(buffer.substr(0, headEnd + 2));
    {
      // Stored before the answer is written, so a client that has its answer finds its request in
      // Requests().
      const std::lock_guard lock(mutex_);
      requests_.push_back(buffer.substr(0, requestEnd));
    }
    // Bytes beyond this request already belong to the next one and stay in the buffer.
    buffer.erase(0, requestEnd);

    if (!response_.empty() &&
        write(fd, response_.data(), response_.size()) != static_cast<ssize_t>(response_.size()))
      return;
    if (response_.empty() || stallAfterResponse_) {
      // Silent until the client gives up and closes, or the test ends.
      while (WaitReadable(fd)) {
        if (read(fd, chunk, sizeof chunk) <= 0) return;
      }
      return;
    }
  }
}

// Needs a request with its blank line, as Serve stores them. The request line is skipped, and the
// loop stops once pos reaches the blank line.
std::vector<std::string> HeaderLines(std::string_view request) {
  std::vector<std::string> lines;
  const std::size_t headEnd = request.find("\r\n\r\n");
  std::size_t pos = request.find("\r\n") + 2;
  while (pos < headEnd + 2) {
    const std::size_t end = request.find("\r\n", pos);
    lines.emplace_back(request.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

std::string RequestLine(std::string_view request) {
  return std::string(request.substr(0, request.find("\r\n")));
}

std::string RequestBody(std::string_view request) {
  return std::string(request.substr(request.find("\r\n\r\n") + 4));
}

}  // namespace bv::test
