#pragma once
// Waiting for something another thread or process brings about: the condition
// itself, polled, with a timeout generous enough for a loaded machine and the
// sanitizer builds. (Qt suites have WaitUntil, which handles events meanwhile.)

#include <chrono>
#include <thread>

namespace bv::test {

// Polls `condition` every few milliseconds until it holds or `timeout` passes;
// returns its last value.
template <typename Condition>
bool PollUntil(Condition&& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace bv::test
