#pragma once
// The state one download job owns from its start to its end, and the few things
// every phase of the job does with it.
//
// A job lives on its worker thread, which alone writes this state, with two
// exceptions that keep to their own members:
// - while a stream transfers, the worker waits for it and its threads act for the
//   job: every range thread reports to `flight` and `resume` (each locks itself);
//   probes of other addresses and a renewal of expired ones run one at a time
//   under the stream's address list lock, the probes merging into `CookieText`
//   and a renewal fetching the page again into `CookieText`, `PlayInfo`,
//   `stateTexts`, the title forms and `play`;
// - once the output is in place, a removal thread takes the work files away
//   (RemoveWorkFiles: `resume`, `streamFiles`) while the worker only tells the
//   user and asks its question; the worker joins it before the job ends.
// The face is reached only through the JobObserver, which accepts calls from the
// worker thread.
//
// The job state named in the product's documentation keeps its names there
// (CookieText, PlayInfo, EncodedTitle, EncodedLabel); the rest is camelCase.

#include <atomic>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/settings.h"
#include "download/job_observer.h"
#include "download/stream_selection.h"
#include "json/json_document.h"
#include "net/text.h"
#include "site/play_answer.h"
#include "transfer/flight_control.h"
#include "transfer/resume_manifest.h"
#include "transfer/work_folder.h"
#include "util/file_failure.h"

namespace bv {

enum class JobKind { ForcedVideo, Episode, Video };

// The lookup's path first (a forced-path video), then the chosen kind; no kind
// gives no job.
std::optional<JobKind> DecideJobKind(LookupPath path, std::optional<IdKind> kind);

struct DownloadJob {
  DownloadJob(JobObserver& observer, const JobRequest& request, std::stop_token stop);

  JobObserver& observer;
  const Settings settings;  // origins and the program's folder, as the job started
  const std::stop_token stop;

  // Inputs, as the request gave them.
  JobKind kind = JobKind::Video;
  Text identifier;  // the page id: what follows "/video/BV" or "/bangumi/play/ep"
  int part = 1;     // the part of a video ("?p=N" after the first)
  int qualityIndex = -1;
  CodecOrder codecOrder = CodecOrder::HevcFirst;
  ExtraOptions extras;
  bool fromApis = false;  // the page lacked its state; PlayInfo came from the APIs

  Text CookieText;
  // The state text last read (a page's item state); titles and ids come from it.
  JsonDocument PlayInfo;
  // The play information the streams are chosen from, read once into values.
  PlayAnswer play;
  std::vector<Text> stateTexts;  // of the last page fetch
  Text EncodedTitle;
  Text EncodedLabel;
  Text bvid;  // ForcedVideo only
  Text cid;   // ForcedVideo, and an item from the APIs
  StreamChoice choice;

  Text cacheRoot;    // cache/ below the program's folder, where work folders are made
  Text cacheFolder;  // the job's own work folder once claimed: its streams' files live here
  Text outputFolder;
  // Held from the stream choice to the job's end, so no other job writes the same
  // output meanwhile; its folder goes with the job, once the files are removed.
  std::optional<WorkFolder> workFolder;

  // Files this job has written that must not outlive it when it fails or is
  // stopped: an output the media tool began.
  std::vector<Text> ownFiles;
  // The streams' files in the work folder, and the manifest that lets a later run
  // of the same job go on with them (set once the work folder is claimed).
  std::vector<Text> streamFiles;
  std::optional<ResumeManifest> resume;
  // The number of ranges in flight, learnt on the first stream and kept for the
  // others (set on the first transfer when the settings let it adapt).
  std::optional<FlightControl> flight;
  // The first local file operation that failed: reported as such, never as a
  // network fault.
  std::optional<Failure> fileFailure;

  bool StopRequested() const { return stop.stop_requested(); }
  // For a request's abortRequested: a stop (a closing window, Ctrl-C) aborts the exchange in
  // flight.
  std::function<bool()> AbortCheck() const;
  // What the job tells the user, and asks; neither once the job is being stopped
  // (its face is going away and nobody would answer).
  void Notice(const Text& text);
  bool AskYesNo(const Text& question);
  // Deletes every file in ownFiles that still exists and forgets them.
  void RemoveOwnFiles();
  // Deletes the streams' files and the manifest: the job is complete, or what it
  // fetched is not worth going on with.
  void RemoveWorkFiles();
  // A job that ends without its output: removes ownFiles, and keeps the streams'
  // files with the manifest only when a range is in place for a later run.
  void LeaveOnlyWhatResumeKeeps();
};

}  // namespace bv
