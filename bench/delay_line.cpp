// bvbench-delay: a link with a fixed one-way delay between two network namespaces.
//
//   bvbench-delay NAMESPACE_A NAMESPACE_B DELAY_MS
//
// Creates the TUN device "bvbench0" in namespace A and "bvbench1" in B (named as
// `ip netns` names them), prints "ready", and from then on hands every IP packet
// that leaves one device to the other DELAY_MS later, in both directions. Stands in
// for a veth pair with a netem delay where the kernel has no netem. The devices
// vanish when the program ends (it runs until it is ended by a signal).
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

void EnterNamespace(const std::string& name) {
  const FileDescriptor ns(::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  if (ns.get() < 0) Fail("namespace " + name);
  if (::setns(ns.get(), CLONE_NEWNET) != 0) Fail("setns " + name);
}

// A TUN device (IP packets, no extra header) in the calling thread's namespace.
int OpenTun(const std::string& name) {
  const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail("/dev/net/tun");
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  name.copy(request.ifr_name, IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &request) != 0) Fail("TUNSETIFF " + name);
  return fd;
}

// One direction: packets read from `from` are written to `to` once `delay` has
// passed. The queue is bounded like a router's buffer: beyond it packets are
// dropped, and TCP backs off as it would.
void Forward(int from, int to, Clock::duration delay) {
  constexpr std::size_t kMaxQueuedBytes = 64u << 20;
  struct Packet {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  std::deque<Packet> queue;
  std::size_t queuedBytes = 0;
  std::vector<char> buffer(65536);
  for (;;) {
    int timeoutMs = -1;
    if (!queue.empty()) {
      const auto wait = queue.front().due - Clock::now();
      timeoutMs = static_cast<int>(
          std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    }
    pollfd poll{from, POLLIN, 0};
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    if (::ppoll(&poll, 1, timeoutMs < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR)
      Fail("ppoll");
    if ((poll.revents & POLLIN) != 0) {
      const Clock::time_point now = Clock::now();
      // Everything that is waiting, each packet stamped with its arrival.
      for (;;) {
        const ssize_t length = ::read(from, buffer.data(), buffer.size());
        if (length <= 0) break;
        if (queuedBytes + static_cast<std::size_t>(length) > kMaxQueuedBytes) continue;
        queue.push_back({now + delay, std::vector<char>(buffer.begin(), buffer.begin() + length)});
        queuedBytes += static_cast<std::size_t>(length);
      }
    }
    const Clock::time_point now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      // A full device queue drops the packet, as a link would.
      [[maybe_unused]] const ssize_t written =
          ::write(to, queue.front().bytes.data(), queue.front().bytes.size());
      queuedBytes -= queue.front().bytes.size();
      queue.pop_front();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 4)
      throw std::runtime_error("usage: bvbench-delay NAMESPACE_A NAMESPACE_B DELAY_MS");
    const auto delay = std::chrono::milliseconds(std::stoi(argv[3]));
    EnterNamespace(argv[1]);
    const FileDescriptor a(OpenTun("bvbench0"));
    EnterNamespace(argv[2]);
    const FileDescriptor b(OpenTun("bvbench1"));
    for (const int fd : {a.get(), b.get()})
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) Fail("fcntl");
    std::cout << "ready" << std::endl;
    std::thread towardB([&] { Forward(a.get(), b.get(), delay); });
    Forward(b.get(), a.get(), delay);
    towardB.join();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "bvbench-delay: " << error.what() << std::endl;
    return 1;
  }
}
