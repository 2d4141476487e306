#include "app/main_actions.h"

#include <utility>

#include "app/check_session.h"
#include "app/lookup_display.h"
#include "app/window_port.h"
#include "app/window_texts.h"
#include "config/settings.h"
#include "idconv/av_to_bv.h"
#include "login/account_check.h"
#include "lookup/item_lookup.h"
#include "net/system_texts.h"
#include "request/job_request.h"

namespace bv {
namespace {

// The controls that start something while the window waits for the site (a
// lookup, the start-up check): a second press would start a second lookup or a
// job for an item not yet shown, a new kind would write its sample id into the id
// box under the lookup, and a sign-in would run its keyring call inside this wait.
constexpr Control kHeldControls[] = {Control::KindCombo, Control::IdEdit, Control::ParseButton,
                                     Control::DownloadButton};

// The busy cursor, with the held controls disabled, for as long as the wait lasts,
// however it ends.
class BusyGuard {
 public:
  BusyGuard(WindowPort& window, const std::function<void(bool)>& follower)
      : window_(window), follower_(follower) {
    Set(true);
  }
  ~BusyGuard() { Set(false); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  void Set(bool busy) {
    window_.SetBusy(busy);
    for (const Control control : kHeldControls) window_.SetEnabled(control, !busy);
    if (follower_) follower_(busy);
  }

  WindowPort& window_;
  const std::function<void(bool)>& follower_;
};

constexpr int kEpisodeKind = 0;

}  // namespace

MainActions::MainActions(WindowPort& window, SharedState& state) : window_(window), state_(state) {}

void MainActions::StartUp() {
  if (!startUpSweep_) startUpSweep_.emplace(state_.SettingsSnapshot());
  window_.SelectIndex(Control::KindCombo, kEpisodeKind);
  // The same request and verdict as CheckSession, with the detail the follow-up
  // needs. Off the window's thread, so that a slow site neither freezes the window
  // nor keeps it from closing; nothing else can start meanwhile, so the start-up
  // notice still comes first.
  const std::stop_token stop = lookupStop_.get_token();
  const Settings settings = state_.SettingsSnapshot();
  // Stays a failure when the check never ran: the window closed first.
  Result<Account> check = Fail(FailureKind::Network, "the start-up check did not run");
  {
    BusyGuard busy(window_, busyFollower_);
    window_.RunInBackground(
        [&] { check = CheckAccount(settings.apiOrigin, settings.sessionCookie, stop); });
  }
  // The window is closing: nobody would see the notice.
  if (!stop.stop_requested()) {
    if (!check) window_.ShowMessage(WindowTexts::Get().sessionRejected, MessageButtons::Ok);
    if (startUpFollowUp_) startUpFollowUp_(check);
  }
  startUpEnded_ = true;
}

void MainActions::SetBusyFollower(std::function<void(bool busy)> follower) {
  busyFollower_ = std::move(follower);
}

void MainActions::SetStartUpFollowUp(std::function<void(const Result<Account>&)> followUp) {
  startUpFollowUp_ = std::move(followUp);
}

void MainActions::SelectIdKind() {
  const Text kind = window_.ItemText(Control::KindCombo, window_.SelectedIndex(Control::KindCombo));
  if (kind == "EP") window_.SetText(Control::IdEdit, "100367");
  if (kind == "BV") window_.SetText(Control::IdEdit, "1BK411W75W");
}

void MainActions::RunParse() {
  const std::stop_token stop = lookupStop_.get_token();
  if (stop.stop_requested()) return;
  BusyGuard busy(window_, busyFollower_);
  state_.lookupPath = LookupPath::Page;
  window_.ClearItems(Control::QualityCombo);
  LookupRequest request{IdKindAt(window_.SelectedIndex(Control::KindCombo)),
                        window_.GetText(Control::IdEdit)};
  if (!request.kind) return;
  // Called on the lookup's thread: the box blocks the lookup, not the window.
  request.onNotice = [this](const Text& notice) {
    window_.ShowMessage(notice, MessageButtons::Ok);
  };
  // The worker reads its own copy: nothing of the window is touched off its thread.
  const Settings settings = state_.settings;
  ItemLookup result;
  window_.RunInBackground([&] {
    // The edge of the lookup's thread: whatever breaks there is a failed lookup the
    // user is told about, never the end of the window (and of a merge in progress).
    try {
      result = lookUp_(request, settings, stop);
    } catch (...) {
      result = InternalLookupFailure(*request.kind);
    }
  });
  // The window is closing: nobody would see the item.
  if (stop.stop_requested()) return;
  // An id of the other kind (an episode address while BV is chosen) switches the kind.
  if (result.kind != *request.kind)
    window_.SelectIndex(Control::KindCombo, static_cast<int>(result.kind));
  ShowLookupResult(window_, result);
  if (!result.item) return;
  state_.lookupPath = result.item->path;
  if (lookupFollower_) lookupFollower_(request.identifier, *result.item);
}

void MainActions::SetLookupFollower(
    std::function<void(const Text& input, const FoundItem&)> follower) {
  lookupFollower_ = std::move(follower);
}

JobRequest MainActions::DownloadRequest() {
  ItemChoice item;
  item.kind = IdKindAt(window_.SelectedIndex(Control::KindCombo));
  item.path = state_.lookupPath.load();
  item.identifier = window_.GetText(Control::IdEdit);
  item.qualityIndex = window_.SelectedIndex(Control::QualityCombo);
  // The extras as the options dialog last set them; all off, the job is the plain one.
  return BuildJobRequest(item, state_.settings, ChoicesFromSettings(state_.settings.extraChoices));
}

void MainActions::StartDownload() {
  if (window_.SelectedIndex(Control::QualityCombo) == -1) {
    window_.ShowMessage(WindowTexts::Get().pleaseParseFirst, MessageButtons::Ok);
    return;
  }
  if (startDownload_) startDownload_(DownloadRequest());
}

void MainActions::ConvertAvToBv() {
  window_.SetText(Control::BvEdit, AvToBv(ReadAvNumber(window_.GetText(Control::AvEdit))));
}

void MainActions::Shutdown() {
  lookupStop_.request_stop();
  if (stopDownload_) stopDownload_();
}

void MainActions::SetLookUp(LookUpFunction lookUp) {
  lookUp_ = std::move(lookUp);
}

void MainActions::SetDownloadHandlers(std::function<void(JobRequest)> start,
                                      std::function<void()> stop) {
  startDownload_ = std::move(start);
  stopDownload_ = std::move(stop);
}

}  // namespace bv
