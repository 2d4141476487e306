#pragma once
// The download job as the window shows it: the progress bar 进度条1, the status
// line 标签2 and message boxes.

#include "app/window_port.h"
#include "download/job_observer.h"

namespace bv {

class WindowJobObserver final : public JobObserver {
 public:
  // `window` must outlive the observer.
  explicit WindowJobObserver(WindowPort& window) : window_(window) {}

  void SetProgressMaximum(int maximum) override;
  void StepProgress() override;
  void ResetProgress() override;
  void SetStatus(const Text& text) override;
  void Notice(const Text& text) override;
  bool AskYesNo(const Text& question) override;
  // Everything the user is to see has been shown by then.
  void Finished(const JobResult&) override {}

 private:
  WindowPort& window_;
};

}  // namespace bv
