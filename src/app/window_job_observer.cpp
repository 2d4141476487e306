#include "app/window_job_observer.h"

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

}  // namespace bv
