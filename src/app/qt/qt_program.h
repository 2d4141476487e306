#pragma once
// The window together with the actions and the download jobs it runs, wired the
// way the program uses them. Lives on the GUI thread.

#include "app/main_actions.h"
#include "app/qt/qt_list_controller.h"
#include "app/qt/qt_login_controller.h"
#include "app/qt/qt_options_controller.h"
#include "app/qt/qt_window.h"
#include "app/window_job_observer.h"
#include "download/download_jobs.h"
#include "keyring/keyring.h"

namespace bv {

struct SharedState;

class ProgramWindow {
 public:
  // `state` (settings already loaded) must outlive this object.
  explicit ProgramWindow(SharedState& state);
  // Stops a running job first, also when the window was never closed.
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  QtWindow& Window() { return window_; }
  DownloadJobs& Jobs() { return jobs_; }
  QtLoginController& Login() { return login_; }
  QtListController& List() { return list_; }
  QtOptionsController& Options() { return options_; }
  // The start-up sequence (session check, its notices and questions) has ended.
  bool StartUpEnded() const { return actions_.StartUpEnded(); }

 private:
  // Destroyed in reverse: the jobs end before the window they write to goes away.
  QtWindow window_;
  WindowJobObserver jobObserver_;
  DownloadJobs jobs_;
  MainActions actions_;
  // After the actions (which feed it lookups), before the sign-in; its jobs end
  // before the window goes away.
  QtListController list_;
  // Declared last, so destroyed first: their buttons and dialogs live on the window.
  SystemKeyring keyring_;
  QtLoginController login_;
  QtOptionsController options_;
};

}  // namespace bv
