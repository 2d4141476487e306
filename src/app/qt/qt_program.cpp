#include "app/qt/qt_program.h"

#include <utility>

#include "config/settings.h"
#include "net/system_texts.h"

namespace bv {

ProgramWindow::ProgramWindow(SharedState& state)
    : jobObserver_(window_.Port()),
      actions_(window_.Port(), state),
      login_(window_, state, keyring_) {
  actions_.SetStartUpFollowUp([this](const AccountCheck& check) { login_.AfterStartUp(check); });
  actions_.SetBusyFollower([this](bool busy) { login_.HoldButton(busy); });
  actions_.SetDownloadHandlers(
      [this](JobRequest request) {
        // One job at a time: a second one would share the status line and progress
        // bar and, for the same title, the part files.
        if (!jobs_.Start(std::move(request), jobObserver_))
          window_.Port().ShowMessage(Texts().jobAlreadyRunning, MessageButtons::Ok);
      },
      [this] { jobs_.Shutdown(); });

  WindowEvents events;
  events.startUp = [this] { actions_.StartUp(); };
  events.selectIdKind = [this] { actions_.SelectIdKind(); };
  events.runParse = [this] { actions_.RunParse(); };
  events.startDownload = [this] { actions_.StartDownload(); };
  events.convertAvToBv = [this] { actions_.ConvertAvToBv(); };
  events.shutdown = [this] { actions_.Shutdown(); };
  window_.SetEvents(std::move(events));
}

ProgramWindow::~ProgramWindow() {
  window_.Shutdown();
}

}  // namespace bv
