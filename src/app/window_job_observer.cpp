/*
 * Carries the download job's reports to the window through the port: counts go to the bar, texts
 * to the status label, questions and notices to message boxes. Transfer figures pass through a
 * TransferProgress, which answers with a line only when one is to be shown, and progressTextShown_
 * remembers whether the bar holds such a line so that it is cleared just once.
 */
#include "app/window_job_observer.h"

#include "net/code_pages.h"

namespace bv {

void WindowJobObserver::SetProgressMaximum(int maximum) {
  window_.SetProgressMaximum(Control::ProgressBar, maximum);
}

void WindowJobObserver::StepProgress() {
  window_.SetProgressPosition(Control::ProgressBar,
                              window_.ProgressPosition(Control::ProgressBar) + 1);
}

void WindowJobObserver::ResetProgress() {
  window_.SetProgressPosition(Control::ProgressBar, 0);
  // A stage is over: its figures go with it.
  HideProgressText();
}

void WindowJobObserver::TransferredBytes(std::int64_t done, std::int64_t total) {
  const std::optional<std::string> line = progress_.Update(done, total);
  if (!line) return;
  window_.SetProgressText(Control::ProgressBar, Utf8ToAnsi(*line));
  progressTextShown_ = true;
}

void WindowJobObserver::HideProgressText() {
  // Comes before the early return, so the figures of one transfer are dropped even when none of
  // them was ever shown.
  progress_.Reset();
  if (!progressTextShown_) return;
  window_.SetProgressText(Control::ProgressBar, {});
  progressTextShown_ = false;
}

void WindowJobObserver::SetStatus(const Text& text) {
  window_.SetText(Control::StatusLabel, text);
}

void WindowJobObserver::Notice(const Text& text) {
  window_.ShowMessage(text, MessageButtons::Ok);
}

bool WindowJobObserver::AskYesNo(const Text& question) {
  return window_.ShowMessage(question, MessageButtons::YesNo) == MessageAnswer::Yes;
}

void WindowJobObserver::Finished(const JobResult& result) {
  HideProgressText();
  if (result || result.error().kind != FailureKind::Internal) return;
  window_.SetText(Control::StatusLabel, result.error().message);
  window_.ShowMessage(result.error().message, MessageButtons::Ok);
}

}  // namespace bv
