#include "download/stream_selection.h"

#include <string>

#include "download/download_job.h"
#include "download/job_flow.h"
#include "net/http_exchange.h"
#include "net/system_texts.h"
#include "site/play_url.h"
#include "site/stream_choice.h"

namespace bv {
namespace {

// One play-URL answer (UTF-8 JSON, not compressed), read into values.
Result<PlayAnswer> LoadPlayUrlAnswer(DownloadJob& job, const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.cookies = job.CookieText;
  request.abortRequested = job.AbortCheck();
  HttpResponse response = SendHttpRequest(request);
  if (response.cookieJar) job.CookieText = std::move(*response.cookieJar);
  return ReadPlayAnswer(response.body);
}

// An answer that could not be read leaves nothing to choose from: the choice then
// falls back as it does for an answer without the chosen quality.
void TakeAnswer(DownloadJob& job, Result<PlayAnswer> answer) {
  job.play = answer ? std::move(*answer) : PlayAnswer{};
}

// The page's own play info is state text 2 of both page kinds.
Result<PlayAnswer> ReadEmbeddedPlayInfo(const DownloadJob& job) {
  return ReadPlayAnswerText(job.stateTexts.size() > 1 ? job.stateTexts[1] : Text());
}

// Asks the site for `quality` through the CURRENT_QUALITY cookie and fetches the
// page again; the new page's title forms replace the old ones. False when the job
// ended.
bool RefetchWithQuality(DownloadJob& job, const Text& quality) {
  job.CookieText += ";CURRENT_QUALITY=" + quality + ";";
  job.stateTexts.clear();
  if (!FetchItemPage(job)) {
    job.Notice(Texts().parseFailed);
    return false;
  }
  ReadItemState(job);
  TakeAnswer(job, ReadEmbeddedPlayInfo(job));
  return true;
}

void ChooseSingleFile(DownloadJob& job) {
  job.choice.form = StreamForm::SingleFile;
  const std::vector<FileSegment>& segments = job.play.segments;
  job.choice.address = segments.empty() || segments.front().addresses.empty()
                           ? Text()
                           : segments.front().addresses.front();
}

std::string ForcedPlayUrl(const DownloadJob& job, std::string_view quality, bool withSession) {
  const auto& origin = job.settings.apiOrigin;
  const std::string_view fnval = job.extras.allQualities ? kAllFormsFnval : kDashFnval;
  return withSession ? SessionPlayUrlAddress(origin, job.cid, job.bvid, quality, fnval)
                     : PlayUrlAddress(origin, job.cid, job.bvid, quality, fnval);
}

bool SelectForcedVideo(DownloadJob& job) {
  // The ids come from the page: only ids go into the query.
  if (!IsQueryId(job.cid, false) || !(job.bvid.empty() || IsQueryId(job.bvid, true))) {
    job.Notice(Texts().parseFailed);
    return false;
  }
  TakeAnswer(job, LoadPlayUrlAnswer(job, ForcedPlayUrl(job, "16", false)));
  if (job.StopRequested()) return false;
  const Text quality = job.play.QualityNumber(job.qualityIndex);
  TakeAnswer(job, LoadPlayUrlAnswer(job, ForcedPlayUrl(job, quality, true)));
  if (job.StopRequested()) return false;
  job.choice.quality = quality;
  if (job.play.IsSingleFile()) {
    ChooseSingleFile(job);
    return true;
  }
  ChooseDashStreams(job, quality);
  return !job.StopRequested();
}

bool SelectEmbedded(DownloadJob& job) {
  TakeAnswer(job, ReadEmbeddedPlayInfo(job));
  const Text quality = job.play.QualityNumber(job.qualityIndex);
  job.choice.quality = quality;
  if (job.play.IsSingleFile()) {
    // The page is fetched again even for the page's own quality; its address is
    // taken as it comes.
    if (!RefetchWithQuality(job, quality)) return false;
    ChooseSingleFile(job);
    return true;
  }
  const std::optional<std::size_t> entry =
      ChooseDashVideo(job.play.video, quality, job.codecOrder, job.stop);
  if (entry && !RefetchWithQuality(job, std::to_string(job.play.video[*entry].id))) return false;
  ChooseDashStreams(job, quality);
  return !job.StopRequested();
}

}  // namespace

void ChooseDashStreams(DownloadJob& job, const Text& quality) {
  const std::optional<VideoChoice> chosen =
      ChooseVideoOrFallback(job.play.video, quality, job.codecOrder, job.stop);
  job.choice.form = StreamForm::Dash;
  job.choice.videoEntry.reset();
  job.choice.address.clear();
  job.choice.initialisation.clear();
  if (job.StopRequested()) return;
  if (!chosen || chosen->fellBack) job.Notice(Texts().qualityFallback);
  if (!chosen) return;  // no entry at all: nothing to fetch, as the site gave nothing
  const DashStream& video = job.play.video[chosen->entry];
  job.choice.videoEntry = chosen->entry;
  job.choice.address = video.addresses.empty() ? Text() : video.addresses.front();
  job.choice.initialisation = video.initialization;
}

const DashStream* ChosenAudio(const DownloadJob& job) {
  // Saving the sound alone, the lossless stream and then Dolby come first when
  // allowed: no MP4 player's limits apply to the file.
  if (job.extras.audioOnly && job.extras.hiResAudio) {
    if (job.play.flac && !job.play.flac->addresses.empty()) return &*job.play.flac;
    for (const DashStream& dolby : job.play.dolby)
      if (!dolby.addresses.empty()) return &dolby;
  }
  const std::optional<std::size_t> entry = ChooseAudio(job.play.audio);
  return entry ? &job.play.audio[*entry] : nullptr;
}

bool SelectStreams(DownloadJob& job) {
  if (job.kind == JobKind::ForcedVideo) return SelectForcedVideo(job);
  return SelectEmbedded(job);
}

Result<PlayAnswer> FetchPlayInfoAgain(DownloadJob& job) {
  Result<PlayAnswer> answer = Fail(FailureKind::Stopped, "stopped");
  if (job.kind == JobKind::ForcedVideo)
    answer = LoadPlayUrlAnswer(job, ForcedPlayUrl(job, job.choice.quality, true));
  else if (FetchItemPage(job))
    answer = ReadEmbeddedPlayInfo(job);
  else if (!job.StopRequested())
    answer = Fail(FailureKind::Site, "the page gave no play information");
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  return answer;
}

}  // namespace bv
