#pragma once
// Several ranges of one stream in flight at once, each over a connection of its
// own, while everything the user sees still happens in range order.

#include <cstdint>
#include <functional>
#include <stop_token>

namespace bv {

// Fetches ranges 1 .. rangeCount with up to `slots` of them in flight, each slot a
// thread of its own (so at most `slots` ranges are in flight at once). A slot's
// thread starts only once a range finds every started slot busy.
//
// `start(index)` runs on the calling thread, in range order, right before the range
// is handed to a free slot: step k always follows steps 1 .. k-1, exactly as when
// the ranges are fetched one after another. `fetch(index, stop)` runs on a slot's
// thread; it must give up when `stop` is requested.
//
// A range for which `needed(index)` is false (already in place) is started in its
// turn all the same, but never handed to a slot.
//
// `inFlight`, when given, is how many of the slots may be busy at the moment (at
// least 1; asked again whenever a slot comes free), so the number in flight can
// follow a controller while it measures; without it every slot may be.
//
// A stop request on `stop` or the first failed fetch ends the run: no range starts
// after it, and the fetches in flight are asked to stop. True when every range was
// fetched. Returns only after every slot's thread has ended.
bool FetchRangesInParallel(
    std::int64_t rangeCount, int slots, std::stop_token stop,
    const std::function<void(std::int64_t index)>& start,
    const std::function<bool(std::int64_t index)>& needed,
    const std::function<bool(std::int64_t index, std::stop_token stop)>& fetch,
    const std::function<int()>& inFlight = {});

}  // namespace bv
