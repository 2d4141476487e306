#include "app/qt/qt_program.h"

#include <utility>

#include "app/qt/qt_network_options.h"
#include "app/qt/qt_text.h"
#include "app/window_texts.h"
#include "config/settings.h"
#include "net/network_defaults.h"

namespace bv {

ProgramWindow::ProgramWindow(SharedState& state)
    : jobObserver_(window_.Port()),
      actions_(window_.Port(), state),
      list_(window_, state),
      login_(window_, state, keyring_),
      options_(window_, state) {
  actions_.SetStartUpFollowUp([this](const Result<Account>& check) {
    login_.AfterStartUp(check);
    list_.StartUp();
  });
  actions_.SetBusyFollower([this](bool busy) {
    login_.HoldButton(busy);
    list_.HoldButtons(busy);
  });
  // The network group sits in the 选项 dialog. What it sets holds for this run (every
  // request from now on); the file keeps what the user wrote there, so a proxy's
  // password is never written by the program.
  options_.SetSectionProvider([this, &state](QtOptionsDialog& dialog) {
    auto* network = new QtNetworkOptions(&dialog);
    network->Load(state.SettingsSnapshot());
    dialog.AddSection(network);
    QObject::connect(&dialog, &QDialog::accepted, network, [this, &state, network] {
      Settings updated = state.SettingsSnapshot();
      if (!network->Save(updated)) {
        window_.Port().ShowMessage(
            WindowTexts::Get().settingsNotSaved + FromQString(network->Problem()),
            MessageButtons::Ok);
        return;
      }
      state.SetNetwork(updated);
      SetNetworkDefaults(NetworkDefaultsFor(updated));
    });
  });
  actions_.SetLookupFollower(
      [this](const Text& input, const FoundItem& lookup) { list_.Remember(input, lookup); });
  actions_.SetDownloadHandlers(
      [this](JobRequest request) {
        // One job at a time: a second one would share the status line and progress
        // bar and, for the same title, the part files.
        if (!jobs_.Start(std::move(request), jobObserver_))
          window_.Port().ShowMessage(WindowTexts::Get().jobAlreadyRunning, MessageButtons::Ok);
      },
      [this] { jobs_.Shutdown(); });

  WindowEvents events;
  events.startUp = [this] { actions_.StartUp(); };
  events.selectIdKind = [this] { actions_.SelectIdKind(); };
  events.runParse = [this] { actions_.RunParse(); };
  events.startDownload = [this] { actions_.StartDownload(); };
  events.convertAvToBv = [this] { actions_.ConvertAvToBv(); };
  events.shutdown = [this] {
    list_.Shutdown();
    actions_.Shutdown();
  };
  window_.SetEvents(std::move(events));
}

ProgramWindow::~ProgramWindow() {
  window_.Shutdown();
}

}  // namespace bv
