#pragma once
// The state one download job owns from its start to its end, and the few things
// every phase of the job does with it.
//
// A job lives on its worker thread; nothing else touches this state. The window is
// reached only through the WindowPort, which accepts calls from that thread.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/window_port.h"
#include "download/stream_selection.h"
#include "download/work_folder.h"
#include "json/json_document.h"
#include "net/text.h"
#include "util/work_files.h"

namespace bv {

enum class JobKind { ForcedVideo, Episode, Video };

// LookupKind first (1: the forced path), then 组合框1: 0 episode, 1 video; any other
// selection gives no kind and the job ends at once.
std::optional<JobKind> DecideJobKind(int lookupKind, int kindSelection);

struct DownloadJob {
  DownloadJob(WindowPort& window, Settings settings, std::stop_token stop);

  WindowPort& window;
  const Settings settings;  // origins and the program's folder, as the job started
  const std::stop_token stop;

  // Inputs, read from the window once when the job starts.
  JobKind kind = JobKind::Video;
  Text identifier;
  int qualityIndex = -1;

  Text CookieText;
  JsonDocument PlayInfo;
  std::vector<Text> stateTexts;  // of the last page fetch
  Text EncodedTitle;
  Text EncodedLabel;
  Text bvid;  // ForcedVideo only
  Text cid;   // ForcedVideo only
  StreamChoice choice;

  Text cacheFolder;  // the job's own work folder once claimed, cache/ before
  Text outputFolder;
  // Held from the stream choice to the job's end, so no other job writes the same
  // output meanwhile; its folder goes with the job, once the files are removed.
  std::optional<WorkFolder> workFolder;

  // Files this job has written that must not outlive it when it fails or is
  // stopped: part files, joined files, an output the media tool began.
  std::vector<Text> ownFiles;
  // The first local file operation that failed: reported as such, never as a
  // network fault.
  std::optional<FileOutcome> fileFailure;

  bool StopRequested() const { return stop.stop_requested(); }
  // For WebRequest's abortRequested: a closing window aborts the exchange in flight.
  std::function<bool()> AbortCheck() const;
  // A message box of the job; none once the job is being stopped (the window is
  // closing and nobody would answer).
  MessageAnswer Message(const Text& text, MessageButtons buttons = MessageButtons::Ok);
  // Deletes every file in ownFiles that still exists and forgets them.
  void RemoveOwnFiles();
};

}  // namespace bv
