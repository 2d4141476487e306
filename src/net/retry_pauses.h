#pragma once
// How long a failed request waits before it is asked again. A list the caller
// carries rather than a constant: the RetryPauses setting may change it, and a test
// of what a failure leads to need not wait for real.

#include <chrono>
#include <vector>

namespace bv {

// The pause before the 1st, 2nd, ... repetition of a failed request: as many
// repetitions as pauses.
using RetryPauses = std::vector<std::chrono::milliseconds>;

// 200, 400 and 800 ms: a host that dropped a connection or answered 5xx has had
// time to recover by the last try, and a range that cannot be had gives up
// within one and a half seconds.
inline RetryPauses DefaultRetryPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(200), milliseconds(400), milliseconds(800)};
}

}  // namespace bv
