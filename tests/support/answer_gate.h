#pragma once
// Holds a server handler's answer until the test lets it go. The gate belongs to
// the fixture, declared before the server, so a handler still waiting when the
// test body has ended reads a live object; the fixture opens it before the server
// stops, which then ends at once instead of after the handler's longest wait.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bv::test {

class AnswerGate {
 public:
  // Called by a handler: notes that the answer was asked for, then waits until the
  // gate is open (or `longest` has passed: a test that forgets to open it still ends).
  void Hold(std::chrono::milliseconds longest = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, longest, [this] { return open_; });
  }
  bool Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Closed again, nobody asked yet: for the next case of a table.
  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    asked_ = false;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool open_ = false;
};

}  // namespace bv::test
