#pragma once
// What a stream's transfer tells whoever shows it: the bar, the bytes in place and
// the status line. Called on the thread that runs the transfer, in the order the
// user is to see the calls.

#include <cstdint>

#include "net/text.h"

namespace bv {

class TransferSink {
 public:
  virtual ~TransferSink() = default;

  // The progress of the stream in transfer: a new maximum, one step further.
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void StepProgress() = 0;
  // The bar back to 0: between streams, and when a stream starts over.
  virtual void ResetProgress() = 0;
  // How much of the stream in transfer is on disk: before each step and once its
  // last range is in (bytes, of `total`), for a rate and a time left. A face that
  // shows no such figures ignores it.
  virtual void TransferredBytes(std::int64_t /*done*/, std::int64_t /*total*/) {}
  // The status line.
  virtual void SetStatus(const Text& text) = 0;
};

}  // namespace bv
