#pragma once
// A listening TCP socket on 127.0.0.1 with a port the system picks, for the small
// socket-level servers of the tests.

#include <stdexcept>

namespace bv::test {

struct LoopbackListener {
  int fd = -1;  // owned by the caller, close-on-exec
  int port = 0;
};

// Throws std::runtime_error naming `who` when no port can be had.
LoopbackListener ListenOnLoopback(int backlog, const char* who);

}  // namespace bv::test
