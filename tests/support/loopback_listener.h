#pragma once
// A listening TCP socket on 127.0.0.1 (or another local address) with a port the
// system picks, for the small socket-level servers of the tests.

#include <stdexcept>
#include <string>

namespace bv::test {

struct LoopbackListener {
  int fd = -1;  // owned by the caller, close-on-exec
  int port = 0;
};

// Throws std::runtime_error naming `who` when no port can be had.
LoopbackListener ListenOnLoopback(int backlog, const char* who);
// The same on another IPv4 address of this host (benchmarks serve from an address
// of a network namespace of their own).
LoopbackListener ListenOnAddress(const std::string& host, int backlog, const char* who);

// Reads from an accepted connection up to the blank line that ends a request head
// (or until the peer stops sending); what arrived, head as sent.
std::string ReadRequestHead(int connection);

}  // namespace bv::test
