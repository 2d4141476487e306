#pragma once
// A download job as the command line shows it, on standard error: on a terminal
// one progress line redrawn in place; otherwise a plain line at most once a second;
// nothing but errors when quiet. Questions are answered No (the command line never
// opens a player).
//
// The job's notices wait for its end. A job that failed prints them, its error
// among them, in every style. For a job that saved its file they are notes on
// what it saved (the quality fallback): they go into the item's summary line, which
// the caller prints unless quiet, and are never lines of their own.

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "download/job_observer.h"
#include "progress/rate_meter.h"

namespace bv::cli {

enum class ProgressStyle { Redrawn, Lines, Quiet };

class TerminalObserver final : public JobObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // `now` is the clock the once-a-second limit and the rate read (tests inject one).
  TerminalObserver(std::ostream& out, ProgressStyle style,
                   std::function<Clock::time_point()> now = Clock::now);

  void SetProgressMaximum(int maximum) override;
  void StepProgress() override;
  void ResetProgress() override;
  void TransferredBytes(std::int64_t done, std::int64_t total) override;
  void SetStatus(const Text& text) override;
  void Notice(const Text& text) override;
  bool AskYesNo(const Text&) override { return false; }
  void Finished(const JobResult& result) override;

  // The notes of a job that ended Done, as UTF-8; empty before the end.
  std::vector<std::string> Notes() const;

  // Called once, when the first bytes of a stream have arrived (a benchmark's
  // "time to the first byte"); set before the job starts.
  std::function<void()> firstBytes;

 private:
  void Draw(bool force);
  void EndLine();

  std::ostream& out_;
  const ProgressStyle style_;
  const std::function<Clock::time_point()> now_;
  mutable std::mutex mutex_;
  int maximum_ = 0;
  int position_ = 0;
  Text status_;  // UTF-8
  // The stream in transfer, measured by the same meter as the window's bar.
  RateMeter meter_;
  std::int64_t bytesDone_ = -1;  // none reported for this stream yet
  std::int64_t bytesTotal_ = 0;
  Clock::time_point lastLine_{};
  bool lineOpen_ = false;             // a redrawn line is on the screen
  std::vector<std::string> notices_;  // UTF-8, until the job ends
  std::vector<std::string> notes_;
};

// The summary line's tail for a saved item's notes: " (note; note)", or nothing.
std::string NotesSuffix(const std::vector<std::string>& notes);

// "42% · 12.0 MB/28.5 MB · 8.3 MB/s · 剩余 00:12" from a rate meter's figures; the
// rate and the time left are left out while nothing is known.
Text ProgressLine(const TransferFigures& figures);

}  // namespace bv::cli
