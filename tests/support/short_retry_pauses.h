#pragma once
// Retry pauses for tests of what failed requests lead to: the same number of
// tries as the product makes, growing the same way, without waiting for real.
// Only the tests of the pauses themselves keep the product's.

#include <chrono>

#include "net/retry_pauses.h"

namespace bv::test {

inline RetryPauses ShortRetryPauses() {
  using std::chrono::milliseconds;
  return {milliseconds(1), milliseconds(2), milliseconds(4)};
}

}  // namespace bv::test
