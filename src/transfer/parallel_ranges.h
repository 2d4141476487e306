#pragma once
// Several ranges of one stream in flight at once, each over a connection of its
// own, while everything the user sees still happens in part order.

#include <cstdint>
#include <functional>
#include <stop_token>

namespace bv {

// Fetches parts 1 .. partCount with up to `slots` of them in flight, each slot a
// thread of its own (so at most `slots` ranges are in flight at once).
//
// `start(part)` runs on the calling thread, in part order, right before the part
// is handed to a free slot: step k always follows steps 1 .. k-1, exactly as when
// the parts are fetched one after another. `fetch(part, stop)` runs on a slot's
// thread; it must give up when `stop` is requested.
//
// A part for which `needed(part)` is false (already in place) is started in its
// turn all the same, but never handed to a slot.
//
// `inFlight`, when given, is how many of the slots may be busy at the moment (at
// least 1; asked again whenever a slot comes free), so the number in flight can
// follow a controller while it measures; without it every slot may be.
//
// A stop request on `stop` or the first failed fetch ends the run: no part starts
// after it, and the fetches in flight are asked to stop. True when every part was
// fetched. Returns only after every slot's thread has ended.
bool FetchPartsInParallel(
    std::int64_t partCount, int slots, std::stop_token stop,
    const std::function<void(std::int64_t part)>& start,
    const std::function<bool(std::int64_t part)>& needed,
    const std::function<bool(std::int64_t part, std::stop_token stop)>& fetch,
    const std::function<int()>& inFlight = {});

}  // namespace bv
