#pragma once
// The download job as the window shows it: the ProgressBar, the StatusLabel and
// message boxes.

#include "app/window_port.h"
#include "download/job_observer.h"
#include "progress/transfer_progress.h"

namespace bv {

class WindowJobObserver final : public JobObserver {
 public:
  // `window` must outlive the observer.
  explicit WindowJobObserver(WindowPort& window) : window_(window) {}

  void SetProgressMaximum(int maximum) override;
  void StepProgress() override;
  void ResetProgress() override;
  // The bar's own text: percent, rate and time left.
  void TransferredBytes(std::int64_t done, std::int64_t total) override;
  void SetStatus(const Text& text) override;
  void Notice(const Text& text) override;
  bool AskYesNo(const Text& question) override;
  // Everything the user is to see has been shown by then, except the cause of a
  // job that broke off (status line and a message box); the bar's text goes.
  void Finished(const JobResult& result) override;

 private:
  void HideProgressText();

  WindowPort& window_;
  TransferProgress progress_;
  bool progressTextShown_ = false;
};

}  // namespace bv
