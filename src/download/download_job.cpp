/*
 * Decides which kind of job a lookup leads to and gives the job state its shared helpers: messages
 * that fall silent after a stop, and the removal of files. Two path lists drive the removal,
 * ownFiles and streamFiles, and each is cleared once its files are gone, so a repeated call
 * deletes no path twice.
 */
#include "download/download_job.h"

#include <utility>

#include "util/files.h"

namespace bv {

std::optional<JobKind> DecideJobKind(LookupPath path, std::optional<IdKind> kind) {
  if (path == LookupPath::Forced) return JobKind::ForcedVideo;
  if (!kind) return std::nullopt;
  return *kind == IdKind::Episode ? JobKind::Episode : JobKind::Video;
}

DownloadJob::DownloadJob(JobObserver& observer, const JobRequest& request, std::stop_token stop)
    : observer(observer),
      settings(request.settings),
      stop(std::move(stop)),
      identifier(request.identifier),
      qualityIndex(request.qualityIndex),
      codecOrder(request.codecOrder),
      extras(request.extras) {}

std::function<bool()> DownloadJob::AbortCheck() const {
  // Captures a copy of the token, so the check itself holds no reference to the job.
  return [token = stop] { return token.stop_requested(); };
}

void DownloadJob::Notice(const Text& text) {
  if (!StopRequested()) observer.Notice(text);
}

bool DownloadJob::AskYesNo(const Text& question) {
  return !StopRequested() && observer.AskYesNo(question);
}

void DownloadJob::RemoveOwnFiles() {
  for (const Text& path : ownFiles)
    if (FileExists(path)) DeleteFileAt(path);
  ownFiles.clear();
}

void DownloadJob::RemoveWorkFiles() {
  // The manifest first: stream files without it are never taken for in place.
  if (resume) resume->Remove();
  for (const Text& path : streamFiles)
    if (FileExists(path)) DeleteFileAt(path);
  streamFiles.clear();
}

void DownloadJob::LeaveOnlyWhatResumeKeeps() {
  RemoveOwnFiles();
  // With no manifest, or none of its ranges in place, the work files go too.
  if (resume && resume->AnyInPlace()) return;
  RemoveWorkFiles();
}

}  // namespace bv
