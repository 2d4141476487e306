#pragma once
// Who is running a row of the list, so that a start-up recovery puts back only the
// rows whose runner is gone (a crash, a closed window) and leaves alone those that
// another window or another store in this process is still running.
//
// An identity is "<process id>:<process start time>:<store serial>". The start
// time tells a living process from a later one that reuses the id; the serial
// tells the store objects of one process apart.

#include <cstdint>
#include <string_view>

#include "net/text.h"

namespace bv {

// Registers a store object of this process for as long as it lives.
class LiveStoreSerial {
 public:
  LiveStoreSerial();
  ~LiveStoreSerial();
  LiveStoreSerial(const LiveStoreSerial&) = delete;
  LiveStoreSerial& operator=(const LiveStoreSerial&) = delete;

  // This store's identity as a runner.
  const Text& Identity() const { return identity_; }

 private:
  std::uint64_t serial_;
  Text identity_;
};

// True while the runner is a living store of this process, or a process that is
// still the one that wrote the identity. An unreadable identity is not alive.
bool RunnerAlive(std::string_view identity);

}  // namespace bv
