#pragma once
// The transfer stages of a job: which streams it fetches, in which order, into
// which files, with the job's options and its renewal of expired addresses.

#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "download/file_names.h"
#include "transfer/ranged_transfer.h"

namespace bv {

struct DownloadJob;

// The size probe of a DASH stream whose answer gives no usable initialisation
// range: the first byte, a range every stream serves exactly as asked.
inline constexpr std::string_view kFallbackProbeRange = "0-0";

struct TransferredStreams {
  // The DASH video, or every piece of a single file in the order they play (one
  // for most single files).
  std::vector<TransferredStream> video;
  std::optional<TransferredStream> audio;  // none when the audio stage did not run
};

// Where stream `stage` of the job is written: the stream file's name in the job's
// work folder (job.cacheFolder).
Text StreamFilePath(const DownloadJob& job, StreamStage stage);
// Where piece `piece` (1-based) of a single file is written; piece 1 is the
// video's StreamFilePath.
Text SegmentFilePath(const DownloadJob& job, int piece);

// The job's settings as a transfer takes them: its connections, the site as
// Referer, its stop, its cookies for probes of the site's own hosts only, and its
// resume manifest.
TransferOptions JobTransferOptions(DownloadJob& job);

// The stages of the job's choice: the single file, piece after piece in the order
// they play (the bar back at 0 before each further piece; each piece's size, where
// the answer gives one, must be what its address measures); or the DASH video,
// then the best audio entry when there is one, with the bar back at 0 after each.
// A stream whose address expires is renewed once per job from the play information
// fetched again the way the job got it. Fails as TransferStream does: a piece or
// stream that cannot be had fails the job.
Result<TransferredStreams> TransferStages(DownloadJob& job);

}  // namespace bv
