#pragma once
// Which stream or streams a job downloads: one whole file ("durl") or a DASH video
// entry (by quality, HEVC before AVC) with the first audio entry.

#include <optional>
#include <stop_token>

#include "download/job_observer.h"
#include "json/json_document.h"
#include "net/text.h"

namespace bv {

struct DownloadJob;

// Fixed "session" value of the second play-URL request of a forced-path job.
inline constexpr std::string_view kPlayUrlSession = "4f1c8e27b09a6d35e2c7f0b18a94d6e3";

enum class StreamForm { SingleFile, Dash };

struct StreamChoice {
  StreamForm form = StreamForm::SingleFile;
  // The whole file (SingleFile) or the chosen video entry's "baseUrl" (Dash).
  Text address;
  // Dash only: the chosen entry of "data.dash.video" and its initialisation range.
  int videoEntry = 0;
  Text initialisation;
  // The quality number the streams were asked for (the play-URL request's "qn" on
  // the forced path), so the same request can be made again.
  Text quality;
};

// Element `qualityIndex` of "data.accept_quality" as text; empty when the index lies
// outside the list (so no DASH entry matches it and the fallback applies).
Text QualityNumber(const JsonDocument& playInfo, int qualityIndex);

// The DASH video entry of quality `qualityNumber`: the first HEVC entry ("hev" in
// its codecs) in list order, else the first AVC entry ("avc") (the other way round
// for AvcFirst); none otherwise, and none once `stop` is requested. Only a real
// array counts as the list.
std::optional<int> ChooseDashVideo(const JsonDocument& playInfo, const Text& qualityNumber,
                                   CodecOrder order = CodecOrder::HevcFirst,
                                   std::stop_token stop = {});

// Fills job.choice and leaves job.PlayInfo holding the play info it came from. May
// fetch the page again (replacing the title forms and adding a CURRENT_QUALITY
// cookie) or ask the play-URL API twice for a forced-path job. False when the job
// ended here ("解析失败" shown, or stopped).
bool SelectStreams(DownloadJob& job);

// The play information again, the way SelectStreams got it (stream addresses
// expire): the page fetched again with the job's cookies (which hold its
// CURRENT_QUALITY), or the forced path's second play-URL request. False when none
// came or the job was stopped.
bool FetchPlayInfoAgain(DownloadJob& job, JsonDocument& playInfo);

}  // namespace bv
