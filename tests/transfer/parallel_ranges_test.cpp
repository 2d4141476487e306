// The slots of a parallel fetch: every range fetched once, in a slot's thread, and
// no more threads started than ranges were ever in flight together.
#include "transfer/parallel_ranges.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace bv {
namespace {

TEST(ParallelRangesTest, SlotsStartOnlyAsTheRangesInFlightNeedThem) {
  struct Case {
    const char* name;
    int slots;
    int allowed;  // what the controller lets be in flight; 0: no controller
    std::size_t mostThreads;
  };
  const Case cases[] = {
      {.name = "an adaptive number that stays below its cap",
       .slots = 8,
       .allowed = 2,
       .mostThreads = 2},
      {.name = "one at a time", .slots = 8, .allowed = 1, .mostThreads = 1},
      {.name = "a set number", .slots = 3, .allowed = 0, .mostThreads = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr std::int64_t kRanges = 40;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> fetched(kRanges + 1, 0);
    const auto fetch = [&](std::int64_t index, std::stop_token) {
      // Long enough that a range is still in flight when the next is handed out.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++fetched[static_cast<std::size_t>(index)];
      return true;
    };
    std::function<int()> inFlight;
    if (c.allowed > 0) inFlight = [&c] { return c.allowed; };
    const bool whole = FetchRangesInParallel(
        kRanges, c.slots, {}, [](std::int64_t) {}, [](std::int64_t) { return true; }, fetch,
        inFlight);
    EXPECT_TRUE(whole);
    for (std::int64_t index = 1; index <= kRanges; ++index)
      EXPECT_EQ(fetched[static_cast<std::size_t>(index)], 1) << index;
    EXPECT_LE(threads.size(), c.mostThreads);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  }
}

}  // namespace
}  // namespace bv
