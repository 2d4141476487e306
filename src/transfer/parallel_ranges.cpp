#include "transfer/parallel_ranges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace bv {
namespace {

// What the calling thread and the slots share.
class RangeQueue {
 public:
  RangeQueue(int slots, std::function<int()> inFlight, std::stop_token stop)
      : slots_(slots), inFlight_(std::move(inFlight)), linkedStop_(stop, [this] { Abort(); }) {}

  // Calling thread: waits until a slot is free; false when the run is over.
  bool WaitForFreeSlot() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return busy_ < Allowed() || aborted_; });
    return !aborted_;
  }

  void Hand(std::int64_t index) {
    {
      std::lock_guard lock(mutex_);
      ++busy_;
      waiting_.push_back(index);
    }
    changed_.notify_all();
  }

  // Slot: the next range to fetch; 0 once nothing more comes.
  std::int64_t Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_.empty() || closed_ || aborted_; });
    if (aborted_ || waiting_.empty()) return 0;
    const std::int64_t index = waiting_.front();
    waiting_.pop_front();
    return index;
  }

  void Done(bool fetched) {
    if (!fetched) {
      failed_ = true;
      Abort();
    }
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    changed_.notify_all();
  }

  // No range follows; the slots end once they have nothing left.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // Ends the run: nothing more is handed out or taken, and the fetches in flight
  // see the stop.
  void Abort() {
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
    }
    abort_.request_stop();
    changed_.notify_all();
  }

  // Whether every slot started so far has a range (or will take the one handed
  // next): then one more slot is worth starting.
  bool AllSlotsBusy(std::size_t started) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(busy_) >= started;
  }

  std::stop_token FetchStop() const { return abort_.get_token(); }
  bool Succeeded() const { return !failed_ && !abort_.stop_requested(); }

 private:
  int Allowed() const { return inFlight_ ? std::clamp(inFlight_(), 1, slots_) : slots_; }

  const int slots_;
  const std::function<int()> inFlight_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int busy_ = 0;
  std::deque<std::int64_t> waiting_;
  bool closed_ = false;
  bool aborted_ = false;
  std::atomic<bool> failed_{false};
  std::stop_source abort_;
  // Declared last: a stop that comes while the queue is built finds it complete.
  std::stop_callback<std::function<void()>> linkedStop_;
};

}  // namespace

bool FetchRangesInParallel(
    std::int64_t rangeCount, int slots, std::stop_token stop,
    const std::function<void(std::int64_t index)>& start,
    const std::function<bool(std::int64_t index)>& needed,
    const std::function<bool(std::int64_t index, std::stop_token stop)>& fetch,
    const std::function<int()>& inFlight) {
  if (rangeCount <= 0) return !stop.stop_requested();
  slots = static_cast<int>(std::clamp<std::int64_t>(slots, 1, rangeCount));
  RangeQueue queue(slots, inFlight, stop);

  const auto slotBody = [&queue, &fetch] {
    for (std::int64_t index; (index = queue.Take()) != 0;) {
      bool fetched = false;
      try {
        fetched = fetch(index, queue.FetchStop());
      } catch (...) {
        // Out of memory in a slot fails the transfer like a range that never came.
      }
      queue.Done(fetched);
    }
  };

  // Whatever ends the run (a throw included), the slots are released before they
  // are joined.
  struct Release {
    RangeQueue& queue;
    bool complete = false;
    ~Release() {
      if (complete)
        queue.Close();
      else
        queue.Abort();
    }
  };
  // Slots start as ranges need them: an adaptive number may allow more than it
  // ever uses, and a thread that never fetches still costs its start and memory.
  std::vector<std::jthread> threads;
  threads.reserve(static_cast<std::size_t>(slots));
  Release release{queue};

  for (std::int64_t index = 1; index <= rangeCount; ++index) {
    if (!needed(index)) {
      if (stop.stop_requested()) return false;
      start(index);
      continue;
    }
    if (!queue.WaitForFreeSlot()) return false;
    if (threads.size() < static_cast<std::size_t>(slots) && queue.AllSlotsBusy(threads.size()))
      threads.emplace_back(slotBody);
    start(index);
    queue.Hand(index);
  }
  release.complete = true;
  queue.Close();
  // The last ranges count only once their slots have ended.
  for (std::jthread& thread : threads) thread.join();
  return queue.Succeeded();
}

}  // namespace bv
