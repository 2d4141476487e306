#include "cli/terminal_observer.h"

#include <cstdio>
#include <utility>

#include "cli/terminal_text.h"
#include "net/code_pages.h"

namespace bv::cli {
namespace {

constexpr auto kLineInterval = std::chrono::seconds(1);

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

Text ProgressLine(const TransferFigures& figures) {
  std::string line = std::to_string(figures.percent) + "% · " + Megabytes(figures.done) + "/" +
                     Megabytes(figures.total);
  if (figures.bytesPerSecond) {
    line += " · " + FormatRate(*figures.bytesPerSecond);
    line += " · 剩余 " + FormatTimeLeft(figures.secondsLeft);
  }
  return line;
}

TerminalObserver::TerminalObserver(std::ostream& out, ProgressStyle style,
                                   std::function<Clock::time_point()> now)
    : out_(out), style_(style), now_(now), meter_(std::move(now)) {}

void TerminalObserver::SetProgressMaximum(int maximum) {
  std::lock_guard lock(mutex_);
  maximum_ = maximum;
  position_ = 0;
  bytesDone_ = -1;
}

void TerminalObserver::StepProgress() {
  std::lock_guard lock(mutex_);
  // The status of this step follows at once and draws the line.
  ++position_;
}

void TerminalObserver::ResetProgress() {
  std::lock_guard lock(mutex_);
  position_ = 0;
  bytesDone_ = -1;
}

void TerminalObserver::TransferredBytes(std::int64_t done, std::int64_t total) {
  std::lock_guard lock(mutex_);
  // Comes before the step it belongs to, whose status then draws the line.
  if (bytesDone_ < 0 || total != bytesTotal_ || done < bytesDone_) meter_.Start(total);
  bytesDone_ = done;
  bytesTotal_ = total;
  if (done > 0) meter_.Update(done);
  if (done > 0 && firstBytes) std::exchange(firstBytes, nullptr)();
}

void TerminalObserver::SetStatus(const Text& text) {
  std::lock_guard lock(mutex_);
  status_ = PrintableText(AnsiToUtf8(text));
  // Transfer steps come with a status each and are drawn at most once a second
  // as lines; the others (joining, converting, done) always get theirs.
  Draw(position_ == 0 || position_ >= maximum_);
}

void TerminalObserver::Notice(const Text& text) {
  std::lock_guard lock(mutex_);
  // Whether it is an error or a note on the saved file shows only at the end.
  notices_.push_back(PrintableText(AnsiToUtf8(text), LineBreaks::Keep));
}

void TerminalObserver::Finished(const JobResult& result) {
  std::lock_guard lock(mutex_);
  EndLine();
  if (MadeOutput(result)) {
    notes_ = std::move(notices_);
  } else if (!result && result.error().kind != FailureKind::Stopped) {
    // A failed item's notices all print, quiet or not: they say why it failed.
    for (const std::string& notice : notices_) out_ << notice << '\n';
    out_ << std::flush;
  }
  notices_.clear();
}

std::vector<std::string> TerminalObserver::Notes() const {
  std::lock_guard lock(mutex_);
  return notes_;
}

std::string NotesSuffix(const std::vector<std::string>& notes) {
  std::string suffix;
  for (const std::string& note : notes) suffix += (suffix.empty() ? " (" : "; ") + note;
  return suffix.empty() ? suffix : suffix + ")";
}

void TerminalObserver::Draw(bool force) {
  if (style_ == ProgressStyle::Quiet) return;
  const Clock::time_point now = now_();
  std::string line = status_;
  if (position_ > 0 && bytesDone_ >= 0) line += "  " + ProgressLine(meter_.Figures());
  if (style_ == ProgressStyle::Redrawn) {
    out_ << "\r\033[K" << line << std::flush;
    lineOpen_ = true;
    return;
  }
  if (!force && now - lastLine_ < kLineInterval) return;
  lastLine_ = now;
  out_ << line << '\n' << std::flush;
}

void TerminalObserver::EndLine() {
  if (!lineOpen_) return;
  out_ << '\n';
  lineOpen_ = false;
}

}  // namespace bv::cli
