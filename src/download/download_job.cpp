#include "download/download_job.h"

#include <utility>

#include "util/files.h"

namespace bv {

std::optional<JobKind> DecideJobKind(int lookupKind, int kindSelection) {
  if (lookupKind == 1) return JobKind::ForcedVideo;
  if (kindSelection == 0) return JobKind::Episode;
  if (kindSelection == 1) return JobKind::Video;
  return std::nullopt;
}

DownloadJob::DownloadJob(WindowPort& window, Settings settings, std::stop_token stop)
    : window(window), settings(std::move(settings)), stop(std::move(stop)) {}

std::function<bool()> DownloadJob::AbortCheck() const {
  return [token = stop] { return token.stop_requested(); };
}

MessageAnswer DownloadJob::Message(const Text& text, MessageButtons buttons) {
  if (StopRequested()) return MessageAnswer::No;
  return window.ShowMessage(text, buttons);
}

void DownloadJob::RemoveOwnFiles() {
  for (const Text& path : ownFiles)
    if (FileExists(path)) DeleteFileAt(path);
  ownFiles.clear();
}

}  // namespace bv
