#include "download/stream_selection.h"

#include <string>

#include "download/download_job.h"
#include "download/job_flow.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "net/web_request.h"

namespace bv {
namespace {

Text VideoPath(int index, std::string_view member) {
  return "data.dash.video[" + std::to_string(index) + "]." + std::string(member);
}

// One play-URL answer (UTF-8 JSON, not compressed); false when it is not JSON.
bool LoadPlayUrlAnswer(DownloadJob& job, const std::string& url, JsonDocument& playInfo) {
  RequestArguments request;
  request.url = url;
  request.cookies = &job.CookieText;
  request.abortRequested = job.AbortCheck();
  return playInfo.Parse(Utf8ToAnsi(WebRequest(request)));
}

void LoadPlayUrlAnswer(DownloadJob& job, const std::string& url) {
  LoadPlayUrlAnswer(job, url, job.PlayInfo);
}

std::string PlayUrlAddress(const DownloadJob& job, std::string_view quality) {
  return job.settings.apiOrigin + "/x/player/playurl?cid=" + job.cid +
         "&qn=" + std::string(quality) + "&type=&otype=json&fourk=1&bvid=" + job.bvid +
         "&fnver=0&fnval=16";
}

// The forced path's second request, which names the quality and the session.
std::string SessionPlayUrlAddress(const DownloadJob& job, std::string_view quality) {
  return PlayUrlAddress(job, quality) + "&session=" + std::string(kPlayUrlSession);
}

// The page's own play info is state text 2 of both page kinds.
bool ParseEmbeddedPlayInfo(const DownloadJob& job, JsonDocument& playInfo) {
  return playInfo.Parse(job.stateTexts.size() > 1 ? job.stateTexts[1] : Text());
}

void ParseEmbeddedPlayInfo(DownloadJob& job) {
  ParseEmbeddedPlayInfo(job, job.PlayInfo);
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
  ParseEmbeddedPlayInfo(job);
  return true;
}

void ChooseDash(DownloadJob& job, std::optional<int> entry) {
  if (!entry) {
    // Entry 0 is what the site lists first, its highest definition.
    entry = 0;
    job.Notice(Texts().qualityFallback);
  }
  job.choice.form = StreamForm::Dash;
  job.choice.videoEntry = *entry;
  job.choice.address = job.PlayInfo.GetText(VideoPath(*entry, "baseUrl"));
  job.choice.initialisation = job.PlayInfo.GetText(VideoPath(*entry, "SegmentBase.Initialization"));
}

bool SelectForcedVideo(DownloadJob& job) {
  LoadPlayUrlAnswer(job, PlayUrlAddress(job, "16"));
  if (job.StopRequested()) return false;
  const Text quality = QualityNumber(job.PlayInfo, job.qualityIndex);
  LoadPlayUrlAnswer(job, SessionPlayUrlAddress(job, quality));
  if (job.StopRequested()) return false;
  job.choice.quality = quality;
  const Text single = job.PlayInfo.GetText("data.durl[0].url");
  if (!single.empty()) {
    job.choice.form = StreamForm::SingleFile;
    job.choice.address = single;
    return true;
  }
  ChooseDash(job, ChooseDashVideo(job.PlayInfo, quality, job.codecOrder, job.stop));
  return !job.StopRequested();
}

bool SelectEmbedded(DownloadJob& job) {
  ParseEmbeddedPlayInfo(job);
  const Text quality = QualityNumber(job.PlayInfo, job.qualityIndex);
  job.choice.quality = quality;
  if (!job.PlayInfo.GetText("data.durl[0].url").empty()) {
    // The page is fetched again even for the page's own quality; its address is
    // taken as it comes.
    if (!RefetchWithQuality(job, quality)) return false;
    job.choice.form = StreamForm::SingleFile;
    job.choice.address = job.PlayInfo.GetText("data.durl[0].url");
    return true;
  }
  std::optional<int> entry = ChooseDashVideo(job.PlayInfo, quality, job.codecOrder, job.stop);
  if (entry) {
    const Text id = job.PlayInfo.GetText(VideoPath(*entry, "id"));
    if (!RefetchWithQuality(job, id)) return false;
    entry = ChooseDashVideo(job.PlayInfo, quality, job.codecOrder, job.stop);
  }
  ChooseDash(job, entry);
  return !job.StopRequested();
}

}  // namespace

Text QualityNumber(const JsonDocument& playInfo, int qualityIndex) {
  if (qualityIndex < 0 || qualityIndex >= playInfo.ArrayCount("data.accept_quality")) return {};
  return playInfo.GetText("data.accept_quality[" + std::to_string(qualityIndex) + "]");
}

std::optional<int> ChooseDashVideo(const JsonDocument& playInfo, const Text& qualityNumber,
                                   CodecOrder order, std::stop_token stop) {
  // An unknown quality (index outside the list) matches nothing, not entries that
  // lack an id.
  if (qualityNumber.empty()) return std::nullopt;
  const int count = playInfo.ArrayCount("data.dash.video");
  const std::string_view hevcFirst[] = {"hev", "avc"};
  const std::string_view avcFirst[] = {"avc", "hev"};
  for (const std::string_view family : order == CodecOrder::AvcFirst ? avcFirst : hevcFirst) {
    for (int i = 0; i < count; ++i) {
      if (stop.stop_requested()) return std::nullopt;
      if (playInfo.GetText(VideoPath(i, "id")) != qualityNumber) continue;
      if (ContainsText(playInfo.GetText(VideoPath(i, "codecs")), family)) return i;
    }
  }
  return std::nullopt;
}

bool SelectStreams(DownloadJob& job) {
  if (job.kind == JobKind::ForcedVideo) return SelectForcedVideo(job);
  return SelectEmbedded(job);
}

bool FetchPlayInfoAgain(DownloadJob& job, JsonDocument& playInfo) {
  if (job.kind == JobKind::ForcedVideo) {
    const bool parsed =
        LoadPlayUrlAnswer(job, SessionPlayUrlAddress(job, job.choice.quality), playInfo);
    return parsed && !job.StopRequested();
  }
  return FetchItemPage(job) && ParseEmbeddedPlayInfo(job, playInfo);
}

}  // namespace bv
