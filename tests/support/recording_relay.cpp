/*
 * Forwards bytes unchanged between each client and the backend while a parser reads along on the
 * client's side and hands every request head to the sink. One thread accepts, and each connection
 * gets a thread of its own running Relay with its own RequestSplitter, so the sink can be called
 * from several threads at once. Stopping rests on the shared stopping_ flag, which the loops check
 * between polls of at most 20 ms.
 */
#include "recording_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "http_server.h"
#include "loopback_listener.h"
#include "util/unique_fd.h"

namespace bv::test {
namespace {

using Socket = UniqueFd;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a SIGPIPE that could end the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Expects the head without its closing blank line. "GET /a%20b?x=1 HTTP/1.1" gives method "GET",
// target "/a%20b?x=1", path "/a b" and query "x=1": the target is what lies between the first and
// the last space. Without a "?" the whole target is the path and the query stays empty.
RecordedRequest ParseHead(std::string_view head) {
  RecordedRequest request;
  auto lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  const auto lastSpace = requestLine.rfind(' ');
  request.method = std::string(requestLine.substr(0, firstSpace));
  if (firstSpace != std::string_view::npos && lastSpace > firstSpace)
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
  const auto question = request.target.find('?');
  request.path = DecodeUrlPath(request.target.substr(0, question));
  if (question != std::string::npos) request.query = request.target.substr(question + 1);

  while (lineEnd != std::string_view::npos) {
    const auto start = lineEnd + 2;
    // On the last line this finds nothing, so the line runs to the end of the head and the loop
    // ends after it. It must come before the colon check, whose continue relies on lineEnd having
    // moved on.
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(Trim(line.substr(colon + 1))));
  }
  request.cookie = request.Header("Cookie");
  return request;
}

// Cuts the client's byte stream into request heads; bodies (Content-Length only,
// which is all the program sends) are skipped.
class RequestSplitter {
 public:
  explicit RequestSplitter(const RecordingRelay::Sink& sink) : sink_(sink) {}

  void Feed(const char* data, std::size_t size) {
    // Reads need not match requests: a head may arrive in pieces, or several at once. What is
    // incomplete stays in buffer_ for the next call, and the loop hands on each head that is
    // whole.
    buffer_.append(data, size);
    while (true) {
      // A body must be gone before the next search, or its bytes would be taken for a head. With
      // Content-Length 10 and 4 bytes here, 4 are dropped and bodyLeft_ stays 6 for the next Feed.
      if (bodyLeft_ > 0) {
        const std::size_t skipped = std::min(bodyLeft_, buffer_.size());
        buffer_.erase(0, skipped);
        bodyLeft_ -= skipped;
        if (bodyLeft_ > 0) return;
      }
      const auto end = buffer_.find("\r\n\r\n");
      if (end == std::string::npos) return;
      RecordedRequest request = ParseHead(std::string_view(buffer_).substr(0, end));
      request.at = std::chrono::steady_clock::now();
      buffer_.erase(0, end + 4);
      if (const auto length = request.Header("Content-Length")) {
        try {
          bodyLeft_ = std::stoull(*length);
        } catch (const std::exception&) {
        }
      }
      sink_(std::move(request));
    }
  }

 private:
  // Refers to the relay's own sink_, which outlives every splitter because the destructor joins
  // the connection threads first.
  const RecordingRelay::Sink& sink_;
  std::string buffer_;
  std::size_t bodyLeft_ = 0;
};

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : headers)
    if (Lower(key) == wanted) return value;
  return std::nullopt;
}

RecordingRelay::RecordingRelay(int backendPort, Sink sink, const std::string& host)
    : backendPort_(backendPort), sink_(std::move(sink)) {
  const LoopbackListener listener = ListenOnAddress(host, 64, "recording relay");
  listener_ = listener.fd;
  port_ = listener.port;
  // Started last, since AcceptLoop uses listener_ at once.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RecordingRelay::~RecordingRelay() {
  stopping_ = true;
  // The accept thread is joined first: after that connections_ no longer grows and can be walked
  // without mutex_. The listener is closed when no thread polls it any more.
  acceptThread_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

void RecordingRelay::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { Relay(client); });
  }
}

void RecordingRelay::Relay(int clientFd) {
  const Socket client(clientFd);
  const Socket backend(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = Loopback(backendPort_);
  if (backend.get() < 0 ||
      ::connect(backend.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    return;
  // Sends small pieces on without waiting to gather more, so the relay adds little delay of its
  // own.
  const int on = 1;
  ::setsockopt(backend.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

  RequestSplitter splitter(sink_);
  bool clientOpen = true;
  char buffer[65536];
  // Ends when the server closes (it answers every request it gets), on an error,
  // or when the relay stops.
  while (!stopping_) {
    // After the client's end of stream its socket stays readable, so asking for POLLIN again would
    // make every poll return at once.
    pollfd fds[2] = {{client.get(), static_cast<short>(clientOpen ? POLLIN : 0), 0},
                     {backend.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (ready == 0) continue;
    if (clientOpen && fds[0].revents != 0) {
      const ssize_t got = ::recv(client.get(), buffer, sizeof(buffer), 0);
      if (got > 0) {
        splitter.Feed(buffer, static_cast<std::size_t>(got));
        if (!SendAll(backend.get(), buffer, static_cast<std::size_t>(got))) return;
      } else {
        // The client may only have finished sending. Closing just the writing side tells the
        // backend so and still lets its answer come back.
        clientOpen = false;
        ::shutdown(backend.get(), SHUT_WR);
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(backend.get(), buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      if (!SendAll(client.get(), buffer, static_cast<std::size_t>(got))) return;
    }
  }
}

}  // namespace bv::test
