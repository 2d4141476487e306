#include "cli/terminal_observer.h"

#include <cmath>
#include <cstdio>

#include "download/chunk_plan.h"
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

Text ProgressLine(std::int64_t done, std::int64_t total, std::chrono::duration<double> elapsed) {
  const int percent = total > 0 ? static_cast<int>(100 * std::min(done, total) / total) : 0;
  std::string line = std::to_string(percent) + "% · " + Megabytes(done) + "/" + Megabytes(total);
  const double seconds = elapsed.count();
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    char text[48];
    std::snprintf(text, sizeof text, " · %.1f MB/s", rate / 1e6);
    line += text;
    const long left =
        std::lround(static_cast<double>(std::max<std::int64_t>(total - done, 0)) / rate);
    std::snprintf(text, sizeof text, " · 剩余 %02ld:%02ld", left / 60, left % 60);
    line += text;
  }
  return line;
}

TerminalObserver::TerminalObserver(std::ostream& out, ProgressStyle style,
                                   std::function<Clock::time_point()> now)
    : out_(out), style_(style), now_(std::move(now)) {}

void TerminalObserver::SetProgressMaximum(int maximum) {
  std::lock_guard lock(mutex_);
  maximum_ = maximum;
  position_ = 0;
  stageStart_ = now_();
}

void TerminalObserver::StepProgress() {
  std::lock_guard lock(mutex_);
  // The status of this step follows at once and draws the line.
  ++position_;
}

void TerminalObserver::ResetProgress() {
  std::lock_guard lock(mutex_);
  position_ = 0;
}

void TerminalObserver::SetStatus(const Text& text) {
  std::lock_guard lock(mutex_);
  status_ = AnsiToUtf8(text);
  // Transfer steps come with a status each and are drawn at most once a second
  // as lines; the others (joining, converting, done) always get theirs.
  Draw(position_ == 0 || position_ >= maximum_);
}

void TerminalObserver::Notice(const Text& text) {
  std::lock_guard lock(mutex_);
  EndLine();
  out_ << AnsiToUtf8(text) << '\n' << std::flush;
}

void TerminalObserver::Finished(const JobResult&) {
  std::lock_guard lock(mutex_);
  EndLine();
}

void TerminalObserver::Draw(bool force) {
  if (style_ == ProgressStyle::Quiet) return;
  const Clock::time_point now = now_();
  std::string line = status_;
  if (maximum_ > 0 && position_ > 0) {
    // Every step is one range of a chunk, so the bar's figures are bytes too.
    const std::int64_t done = static_cast<std::int64_t>(position_) * kChunkSize;
    const std::int64_t total = static_cast<std::int64_t>(maximum_) * kChunkSize;
    line += "  " + ProgressLine(done, total, now - stageStart_);
  }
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
