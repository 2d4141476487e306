#include "app/main_actions.h"

#include <utility>

#include "app/check_session.h"
#include "app/settings.h"
#include "app/window_port.h"
#include "idconv/av_to_bv.h"
#include "lookup/run_parse.h"
#include "net/system_texts.h"

namespace bv {
namespace {

// The busy cursor for as long as a synchronous action blocks the window.
class BusyGuard {
 public:
  explicit BusyGuard(WindowPort& window) : window_(window) { window_.SetBusy(true); }
  ~BusyGuard() { window_.SetBusy(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  WindowPort& window_;
};

constexpr int kEpisodeKind = 0;

}  // namespace

MainActions::MainActions(WindowPort& window, SharedState& state) : window_(window), state_(state) {}

void MainActions::StartUp() {
  window_.SelectIndex(Control::组合框1, kEpisodeKind);
  if (!CheckSession(state_.settings.apiOrigin, state_.settings.sessionCookie))
    window_.ShowMessage(Texts().sessionRejected, MessageButtons::Ok);
}

void MainActions::SelectIdKind() {
  const Text kind = window_.ItemText(Control::组合框1, window_.SelectedIndex(Control::组合框1));
  if (kind == "EP") window_.SetText(Control::编辑框1, "100367");
  if (kind == "BV") window_.SetText(Control::编辑框1, "1BK411W75W");
}

void MainActions::RunParse() {
  BusyGuard busy(window_);
  bv::RunParse(window_, state_);
}

void MainActions::StartDownload() {
  if (window_.SelectedIndex(Control::组合框2) == -1) {
    window_.ShowMessage(Texts().pleaseParseFirst, MessageButtons::Ok);
    return;
  }
  if (startDownload_) startDownload_();
}

void MainActions::ConvertAvToBv() {
  bv::ConvertAvToBv(window_);
}

void MainActions::Shutdown() {
  if (stopDownload_) stopDownload_();
}

void MainActions::SetDownloadHandlers(std::function<void()> start, std::function<void()> stop) {
  startDownload_ = std::move(start);
  stopDownload_ = std::move(stop);
}

}  // namespace bv
