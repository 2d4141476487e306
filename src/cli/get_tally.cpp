// The summary of a run of get: what was saved, skipped and failed, and why.
#include <algorithm>
#include <ostream>

#include "cli/get_item.h"

namespace bv::cli {

// A stopped item returns before the count, so it is neither an item nor a failure. Saved, skipped
// and failed ones raise items_, which Finish compares with the number of failures.
void GetTally::Add(ItemOutcome outcome) {
  if (outcome.kind == ItemOutcome::Kind::Stopped) return;
  ++items_;
  switch (outcome.kind) {
    case ItemOutcome::Kind::Saved:
      ++saved_;
      break;
    case ItemOutcome::Kind::Skipped:
      skipped_.push_back({outcome.item, outcome.detail});
      break;
    default:
      failed_.push_back({outcome.item, outcome.detail});
      statuses_.push_back(outcome.status);
      endedByRefusal_ = endedByRefusal_ || outcome.endsRun;
      break;
  }
}

void GetTally::LeftOut(const std::string& item, const std::string& reason) {
  leftOut_.push_back({item, reason});
}

// Counts as one item however many entries the argument stood for. Like Add, it pushes to failed_
// and statuses_ together, so the two stay equally long.
void GetTally::ArgumentFailed(const std::string& argument, const std::string& reason,
                              ExitStatus status, bool endsRun) {
  ++items_;
  failed_.push_back({argument, reason});
  statuses_.push_back(status);
  endedByRefusal_ = endedByRefusal_ || endsRun;
}

ExitStatus GetTally::Finish(Streams streams, bool quiet, bool batch, bool interrupted) const {
  if (batch && !quiet) {
    streams.err << "summary: " << saved_ << " saved, " << skipped_.size() << " skipped, "
                << failed_.size() << " failed";
    if (!leftOut_.empty()) streams.err << ", " << leftOut_.size() << " left out";
    if (notTried_ > 0) streams.err << ", " << notTried_ << " not tried";
    streams.err << '\n';
    for (const Line& line : leftOut_)
      streams.err << "  left out " << line.item << ": " << line.reason << '\n';
    if (notTried_ > 0 && endedByRefusal_)
      streams.err << "  the site's risk control ended the run; the same command with "
                     "--skip-saved goes on where it stopped\n";
  }
  // Comes before the failures are weighed: an interrupted run gives Interrupted whatever failed,
  // and does not list the failures.
  if (interrupted) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  // Skipped, left out and untried entries do not change the status by themselves. Past this line
  // statuses_ has at least one element, which front() below needs.
  if (failed_.empty()) return ExitStatus::Done;
  if (items_ > 1) {
    streams.err << failed_.size() << " of " << items_ << " items failed:\n";
    for (const Line& failure : failed_)
      streams.err << "  " << failure.item << ": " << failure.reason << '\n';
  }
  // Takes precedence over the comparison of causes, even if other items were saved.
  if (endedByRefusal_) return ExitStatus::SiteRefused;
  // One cause for every item tells more than "some failed".
  const bool oneCause =
      failed_.size() == items_ && std::all_of(statuses_.begin(), statuses_.end(),
                                              [&](ExitStatus s) { return s == statuses_.front(); });
  // Two items that both failed with DiskError give DiskError; with a third one saved, 2 differs
  // from 3 and the result is SomeFailed.
  return oneCause ? statuses_.front() : ExitStatus::SomeFailed;
}

}  // namespace bv::cli
