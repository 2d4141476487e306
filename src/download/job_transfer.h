#pragma once
// The transfer stages of a job: which streams it fetches, in which order, into
// which files, with the job's options and its renewal of expired addresses.

#include <optional>

#include "base/result.h"
#include "download/file_names.h"
#include "transfer/ranged_transfer.h"

namespace bv {

struct DownloadJob;

struct TransferredParts {
  StreamParts video;
  std::optional<StreamParts> audio;  // none when the audio stage did not run
};

// Where stream `stage` of the job is written: the joined-file name in the job's
// work folder (job.cacheFolder).
Text StreamFilePath(const DownloadJob& job, StreamStage stage);

// The job's settings as a transfer takes them: its connections, the site as
// Referer, its stop, its cookies for probes of the site's own hosts only, and its
// resume manifest.
TransferOptions JobTransferOptions(DownloadJob& job);

// The stages of the job's choice: the single file; or the DASH video, then (for an
// episode always, for a video when it has one) the best audio entry, with the bar
// back at 0 after each. A stream whose address expires is renewed once per job from
// the play information fetched again the way the job got it. Fails as
// TransferStream does.
Result<TransferredParts> TransferStages(DownloadJob& job);

}  // namespace bv
