#pragma once
// Which stream or streams a job downloads: one whole file ("durl") or a DASH video
// entry (by quality, HEVC before AVC) with the best audio entry; and the requests
// that make the site deliver the chosen quality.

#include <cstddef>
#include <optional>
#include <stop_token>

#include "base/result.h"
#include "net/text.h"
#include "site/play_answer.h"

namespace bv {

struct DownloadJob;

enum class StreamForm { SingleFile, Dash };

struct StreamChoice {
  StreamForm form = StreamForm::SingleFile;
  // The whole file (SingleFile) or the chosen video entry's base address (Dash).
  Text address;
  // Dash only: the chosen entry of the answer's video list (none when it lists
  // none) and its initialisation range.
  std::optional<std::size_t> videoEntry;
  Text initialisation;
  // The quality number the streams were asked for (the play-URL request's "qn" on
  // the forced path), so the same request can be made again.
  Text quality;
};

// Fills job.choice and leaves job.play holding the play information it came from.
// May fetch the page again (replacing the title forms and adding a CURRENT_QUALITY
// cookie) or ask the play-URL API twice for a forced-path job. False when the job
// ended here ("解析失败" shown, or stopped).
bool SelectStreams(DownloadJob& job);

// The DASH choice from job.play: the entry of `quality` in the job's codec order,
// else (with the notice "当前画质解析不能..草！已选择最高清晰度,抱歉！") the fallback
// within the quality the site lists first.
void ChooseDashStreams(DownloadJob& job, const Text& quality);

// The audio entry of job.play the job takes: the best AAC one (for the sound alone
// with hi-res allowed, the lossless stream, then Dolby, where offered); null when
// there is none.
const DashStream* ChosenAudio(const DownloadJob& job);

// The play information again, the way SelectStreams got it (stream addresses
// expire): the page fetched again with the job's cookies (which hold its
// CURRENT_QUALITY), or the forced path's second play-URL request.
Result<PlayAnswer> FetchPlayInfoAgain(DownloadJob& job);

}  // namespace bv
