/*
 * Accepts clients on one thread and gives each a thread of its own, which reads a request head,
 * works out the origin, connects to it, records the request and then relays bytes. Waiting is done
 * in polls of 20 ms, so the loops notice the shared stop flag soon after the destructor sets it.
 * One mutex guards both the recorded requests and the list of connection threads.
 */
#include "forwarding_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "loopback_listener.h"
#include "util/unique_fd.h"

namespace bv::test {
namespace {

using Socket = UniqueFd;

// send may take only part of the data, so the loop goes on with the remainder. MSG_NOSIGNAL turns
// a closed peer into a false result instead of a SIGPIPE that would end the test program. Empty
// data succeeds without a call.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Changes ASCII letters only and so does not depend on the locale; header names need no more.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// What the request head asks for: the origin's port (0 when it is not one the
// proxy serves) and, for a forwarded request, the head to send there.
struct Route {
  int port = 0;
  std::string originHead;
};

int LoopbackPort(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return 0;
  const std::string_view host = authority.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return 0;
  int port = 0;
  const std::string_view digits = authority.substr(colon + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars stops at the first character that is not a digit, so the end has to be compared
  // too, or "80x" would pass as 80.
  if (error != std::errc() || end != digits.data() + digits.size() || port <= 0 || port > 65535)
    return 0;
  return port;
}

// The request line in origin form, the client's headers without those meant for
// the proxy or for keeping its connection, and "Connection: close": one request
// per connection keeps the relay a plain byte pump.
Route RouteRequest(std::string_view head, ProxiedRequest& request) {
  Route route;
  const std::size_t lineEnd = head.find("\r\n");
  // The head arrives without its closing blank line, so a request without headers has no line end
  // at all; substr then takes the whole text and the loop below is skipped.
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  // Needs two different spaces: "GET /x" has one, so it keeps port 0 and ends as a 502 with an
  // empty method and target.
  if (first == std::string_view::npos || last <= first) return route;
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, last - first - 1));
  const std::string_view version = line.substr(last + 1);
  std::string headers;
  // start points at the line break before a field, so the field begins two characters on. For the
  // last field end is npos; the length then comes out huge, substr cuts it at the end of the head,
  // and the loop stops.
  for (std::size_t start = lineEnd; start != std::string_view::npos && start + 2 < head.size();) {
    const std::size_t end = head.find("\r\n", start + 2);
    const std::string_view field = head.substr(start + 2, end - start - 2);
    start = end;
    const std::string name = Lower(field.substr(0, field.find(':')));
    std::string_view value = field.substr(std::min(field.find(':') + 1, field.size()));
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Noted before the header is dropped, so a test can see the credentials although the origin
    // does not.
    if (name == "proxy-authorization") request.proxyAuthorization = std::string(value);
    if (name == "proxy-authorization" || name == "proxy-connection" || name == "connection" ||
        name == "keep-alive")
      continue;
    headers += std::string(field) + "\r\n";
  }
  // A tunnel needs only the port; originHead stays empty because the client's own bytes go through
  // unchanged.
  if (request.method == "CONNECT") {
    route.port = LoopbackPort(request.target);
    return route;
  }
  const std::string_view target = request.target;
  if (!target.starts_with("http://")) return route;
  const std::size_t pathStart = std::min(target.find('/', 7), target.size());
  route.port = LoopbackPort(target.substr(7, pathStart - 7));
  const std::string_view path = pathStart < target.size() ? target.substr(pathStart) : "/";
  route.originHead = request.method + " " + std::string(path) + " " + std::string(version) +
                     "\r\n" + headers + "Connection: close\r\n\r\n";
  return route;
}

// The caller owns the returned descriptor; -1 means that nothing is left open.
int ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Bytes both ways until the origin closes, an error, or the proxy stops.
void Pump(int client, int origin, const std::atomic<bool>& stopping) {
  bool clientOpen = true;
  char buffer[65536];
  while (!stopping) {
    pollfd fds[2] = {{client, static_cast<short>(clientOpen ? POLLIN : 0), 0}, {origin, POLLIN, 0}};
    // The timeout bounds how long a silent connection can delay the look at stopping.
    const int ready = ::poll(fds, 2, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    // Any event counts, hang-up and error included: recv then returns 0 or -1, and the branch
    // below handles the end of the client's side.
    if (clientOpen && fds[0].revents != 0) {
      const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
      if (got > 0) {
        if (!SendAll(origin, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
      } else {
        // Closes only the sending direction towards the origin: it learns that the request is
        // complete, and its answer can still come back through the second half of the loop.
        clientOpen = false;
        ::shutdown(origin, SHUT_WR);
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(origin, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      if (!SendAll(client, std::string_view(buffer, static_cast<std::size_t>(got)))) return;
    }
  }
}

}  // namespace

ForwardingProxy::ForwardingProxy() {
  const LoopbackListener listener = ListenOnLoopback(64, "forwarding proxy");
  listener_ = listener.fd;
  port_ = listener.port;
  // Started last, because AcceptLoop uses listener_ at once.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. Once the accept thread is joined, connections_ can grow no more and is walked
// without the lock, which must stay free for connection threads still calling Record. The listener
// is closed after the loop that polls it has ended.
ForwardingProxy::~ForwardingProxy() {
  stopping_ = true;
  acceptThread_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

std::string ForwardingProxy::Address(const std::string& credentials) const {
  return "http://" + (credentials.empty() ? "" : credentials + "@") +
         "127.0.0.1:" + std::to_string(port_);
}

std::vector<ProxiedRequest> ForwardingProxy::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ForwardingProxy::Record(ProxiedRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

void ForwardingProxy::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Held while the thread is added. Finished threads stay in the list until the destructor joins
    // them.
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { Serve(client); });
  }
}

void ForwardingProxy::Serve(int clientFd) {
  const Socket client(clientFd);
  std::string received;
  std::size_t headEnd = std::string::npos;
  char buffer[8192];
  // The limit ends a head that does not finish: the connection is then dropped without an answer
  // or a record.
  while (!stopping_ && headEnd == std::string::npos && received.size() < 65536) {
    pollfd waiting{client.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const ssize_t got = ::recv(client.get(), buffer, sizeof(buffer), 0);
    if (got <= 0) return;
    received.append(buffer, static_cast<std::size_t>(got));
    // Searches everything received so far, so a blank line split over two reads is found.
    headEnd = received.find("\r\n\r\n");
  }
  if (headEnd == std::string::npos) return;
  ProxiedRequest request;
  const Route route = RouteRequest(std::string_view(received).substr(0, headEnd), request);
  // Bytes that came in the same read as the head, such as the start of a body. They have to be
  // sent on before Pump, which only sees what arrives later.
  const std::string_view rest = std::string_view(received).substr(headEnd + 4);
  const Socket origin(route.port > 0 ? ConnectToLoopback(route.port) : -1);
  if (origin.get() < 0) {
    request.status = 502;
    // Recorded before the answer is sent, so a client that has its 502 finds the request in
    // Requests().
    Record(std::move(request));
    SendAll(client.get(),
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const bool tunnel = request.method == "CONNECT";
  if (tunnel) request.status = 200;
  Record(std::move(request));
  // For a tunnel the confirmation goes to the client; otherwise the rewritten head goes to the
  // origin. Either has to be out before any relayed bytes.
  if (tunnel ? !SendAll(client.get(), "HTTP/1.1 200 Connection established\r\n\r\n")
             : !SendAll(origin.get(), route.originHead))
    return;
  if (!SendAll(origin.get(), rest)) return;
  Pump(client.get(), origin.get(), stopping_);
}

}  // namespace bv::test
