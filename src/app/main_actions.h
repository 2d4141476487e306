#pragma once
// The window's actions, toolkit-neutral: the Qt window calls these from its
// signals (and the start-up sequence once the window exists). All of them run on
// the window's thread, one at a time.

#include <functional>
#include <optional>
#include <stop_token>

#include "download/job_observer.h"
#include "download/start_up_sweep.h"
#include "login/account_check.h"
#include "lookup/item_lookup.h"
#include "net/text.h"

namespace bv {

class WindowPort;
struct FoundItem;
struct SharedState;

class MainActions {
 public:
  // Both must outlive the actions. The settings in `state` are already loaded.
  MainActions(WindowPort& window, SharedState& state);

  // After the window has been created: starts removing work folders left behind
  // (off this thread; see StartUpSweep), selects "EP" (no user event, so IdEdit
  // keeps its text) and checks the session cookie off the window's thread, as a
  // lookup runs; a refused cookie is reported once.
  void StartUp();
  // Whether StartUp has run to its end (its notice and follow-up included): what a
  // caller that waits for the window to settle waits for.
  bool StartUpEnded() const { return startUpEnded_; }
  // KindCombo's item chosen by the user: a sample identifier of that kind.
  void SelectIdKind();
  // ParseButton: looks the item up off the window's thread while the window stays alive
  // (KindCombo, IdEdit, 解析 and 下载 disabled, busy cursor), then shows it. A notice
  // on the way (the forced path's) holds the lookup until its box is closed.
  void RunParse();
  // DownloadButton: refuses without a selected quality, else hands the job's request over to
  // the download starter.
  void StartDownload();
  // ConvertButton.
  void ConvertAvToBv();
  // The window is closing: ends a running lookup and stops what the download
  // starter runs.
  void Shutdown();

  // The request a download press makes of the window as it stands.
  JobRequest DownloadRequest();

  // Where the download module plugs its job in. `start` runs on the window's thread
  // when QualityCombo has a selection and must return at once; `stop` is called by
  // Shutdown and must return only when no job touches the window any more. Without
  // them a download press starts nothing.
  void SetDownloadHandlers(std::function<void(JobRequest)> start, std::function<void()> stop);
  // Controls outside the window port (the sign-in button) that are to be held
  // like 解析 while the window waits for the site: called with true when a lookup
  // or the start-up check starts, with false when it ends, on the window's thread.
  void SetBusyFollower(std::function<void(bool busy)> follower);
  // Runs at the end of StartUp, after its message (if any) was closed, with the
  // check's outcome: where the sign-in offers itself.
  void SetStartUpFollowUp(std::function<void(const Result<Account>&)> followUp);
  // Told of every item a parse found, with the text it was looked up from, after the
  // window shows it (on the window's thread): where the download list takes it from.
  void SetLookupFollower(std::function<void(const Text& input, const FoundItem&)> follower);

  using LookUpFunction =
      std::function<ItemLookup(const LookupRequest&, const Settings&, std::stop_token)>;
  // What RunParse runs off the window's thread; LookUpItem unless replaced (tests
  // replace it to see how the window takes a lookup that broke off).
  void SetLookUp(LookUpFunction lookUp);

 private:
  WindowPort& window_;
  SharedState& state_;
  std::stop_source lookupStop_;
  std::function<void(JobRequest)> startDownload_;
  std::function<void()> stopDownload_;
  std::function<void(const Result<Account>&)> startUpFollowUp_;
  LookUpFunction lookUp_ = &LookUpItem;
  std::function<void(bool)> busyFollower_;
  std::function<void(const Text&, const FoundItem&)> lookupFollower_;
  // From StartUp on; going away waits for its end.
  std::optional<StartUpSweep> startUpSweep_;
  bool startUpEnded_ = false;
};

}  // namespace bv
