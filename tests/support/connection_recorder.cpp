/*
 * A background thread accepts loopback connections one at a time, reads the opening bytes of each
 * and closes it without answering. The constructor opens the listening socket before it starts the
 * thread, so the port is known once the object exists. The thread and Connections() share the list
 * under one mutex, and the destructor ends the loop through a flag it checks between polls.
 */
#include "connection_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "loopback_listener.h"

namespace bv::test {
namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whatever the client sends first, until 4 KiB or a second of silence.
std::string ReadFirstBytes(int fd) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < sizeof(buffer)) {
    pollfd waiting{fd, POLLIN, 0};
    // The first byte may take 1000 ms to come; after that, 100 ms of silence ends the read.
    if (::poll(&waiting, 1, bytes.empty() ? 1000 : 100) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer) - bytes.size(), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

bool IsTlsHandshake(const std::string& firstBytes) {
  return firstBytes.size() >= 6 && firstBytes[0] == 0x16 && firstBytes[1] == 0x03 &&
         firstBytes[5] == 0x01;  // record type handshake, TLS major 3, ClientHello
}

ConnectionRecorder::ConnectionRecorder() {
  const LoopbackListener listener = ListenOnLoopback(8, "connection recorder");
  listener_ = listener.fd;
  port_ = listener.port;
  thread_ = std::thread([this] { Loop(); });
}

ConnectionRecorder::~ConnectionRecorder() {
  // The loop polls for 20 ms at a time, so an idle thread soon sees the flag. The listener is
  // closed after the join because the thread still polls that descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> ConnectionRecorder::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void ConnectionRecorder::Loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const Socket connection(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) continue;
    std::string first = ReadFirstBytes(connection.get());
    // Locked after the read, so a slow client doesn't block Connections(). The socket closes after
    // the append.
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(first));
  }
}

}  // namespace bv::test
