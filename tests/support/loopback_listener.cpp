/*
 * Opens IPv4 listening sockets on a free port and reads request heads from raw connections.
 * ListenOnLoopback is ListenOnAddress with a fixed host, and failures are thrown with the caller's
 * name in front.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace bv::test {

LoopbackListener ListenOnLoopback(int backlog, const char* who) {
  return ListenOnAddress("127.0.0.1", backlog, who);
}

LoopbackListener ListenOnAddress(const std::string& host, int backlog, const char* who) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error(std::string(who) + ": not an IPv4 address: " + host);
  LoopbackListener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = sizeof(address);
  // The port in the zeroed address is 0, so bind picks a free one and getsockname writes it back
  // into the same structure.
  if (listener.fd < 0 ||
      ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.fd, backlog) != 0 ||
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // LoopbackListener has no destructor, so the descriptor must be closed before throwing.
    if (listener.fd >= 0) ::close(listener.fd);
    throw std::runtime_error(std::string(who) + ": no port on " + host);
  }
  listener.port = ntohs(address.sin_port);
  return listener;
}

std::string ReadRequestHead(int connection) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::read(connection, buffer, sizeof buffer);
    // End of stream and a read error both end the loop, returning whatever came so far. Reads are
    // in blocks, so the result may also run past the blank line into the body.
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  return request;
}

}  // namespace bv::test
