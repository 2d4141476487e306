#pragma once
// What the job takes from the site beyond the page: the resolution of pasted
// forms (av numbers, seasons, short links) into the page it fetches, and the APIs
// when that page lacks its state.

#include "base/result.h"
#include "download/download_job.h"
#include "lookup/item_input.h"
#include "site/play_answer.h"

namespace bv {

// Reads the typed input as the lookup does and sets job.identifier (the page id)
// and job.part. The kind the input names; a Stopped failure when the job was
// stopped, a Site failure when the input could not be resolved (its message
// already given as a notice).
Result<IdKind> ResolveJobInput(DownloadJob& job, const Text& typed, IdKind chosen);

// After the page failed: the item from the APIs into job.play and the title
// forms, job.fromApis set. A Stopped failure when stopped, else a Site failure
// whose message (a refusal named, else "解析失败") was given as a notice.
Result<void> LoadFromApis(DownloadJob& job);

// The play information again, the way LoadFromApis got it (stream addresses
// expire): the item's play-URL request alone.
Result<PlayAnswer> FetchApiPlayInfoAgain(DownloadJob& job);

// job.choice from the play information the APIs gave: the single file, or the
// DASH entry of the chosen quality (HEVC first), else entry 0 with the notice.
bool SelectApiStreams(DownloadJob& job);

}  // namespace bv
