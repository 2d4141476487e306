/*
 * Starts the meter anew when a stream begins, feeds it byte counts and limits how often a line of
 * figures comes out.
 */
#include "progress/transfer_progress.h"

namespace bv {

TransferProgress::TransferProgress(RateMeter::Clock clock, std::chrono::milliseconds interval)
    : clock_(clock), interval_(interval), meter_(std::move(clock)) {}

std::optional<std::string> TransferProgress::Update(std::int64_t done, std::int64_t total) {
  const auto now = clock_();
  const bool first = !running_ || total != total_ || done < done_;
  if (first) {
    meter_.Start(total);
    running_ = true;
    total_ = total;
  }
  done_ = done;
  // Zero is not passed on, so the rate stays unknown until bytes arrive instead of reading 0 B/s.
  if (done > 0) meter_.Update(done);
  const bool last = total > 0 && done >= total;
  if (!first && !last && now - shownAt_ < interval_) return std::nullopt;
  shownAt_ = now;
  return FormatTransferFigures(meter_.Figures());
}

void TransferProgress::Reset() {
  running_ = false;
  done_ = 0;
}

}  // namespace bv
