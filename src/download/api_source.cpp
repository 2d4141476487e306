#include "download/api_source.h"

#include "download/file_names.h"
#include "lookup/api_item.h"
#include "lookup/item_resolution.h"
#include "net/system_texts.h"

namespace bv {
namespace {

ApiClient Client(DownloadJob& job) {
  ApiClient client;
  client.apiOrigin = job.settings.apiOrigin;
  client.cookies = &job.CookieText;
  client.abortRequested = job.AbortCheck();
  return client;
}

IdKind KindOf(JobKind kind) {
  return kind == JobKind::Episode ? IdKind::Episode : IdKind::Video;
}

bool Fail(DownloadJob& job, const Text& message, Text& failure) {
  failure = message;
  job.Notice(message);
  return false;
}

// The job's messages keep its own "解析失败" for everything but the refusals.
Text JobFailureText(ApiFailure failure) {
  if (failure == ApiFailure::RiskControl || failure == ApiFailure::RegionOrPayment)
    return FailureText(failure, Texts().parseFailed);
  return Texts().parseFailed;
}

}  // namespace

std::optional<IdKind> ResolveJobInput(DownloadJob& job, const Text& typed, IdKind chosen,
                                      Text& failure) {
  const ItemInput input = RecogniseInput(typed, chosen);
  const LookupOrigins origins{job.settings.siteOrigin, job.settings.apiOrigin,
                              job.settings.shortLinkOrigin};
  const ResolvedInput resolved = ResolveInput(input, origins, Client(job));
  if (job.StopRequested()) return std::nullopt;
  if (resolved.failure != ApiFailure::None) {
    Fail(job, JobFailureText(resolved.failure), failure);
    return std::nullopt;
  }
  job.identifier = resolved.pageId;
  job.part = resolved.part;
  return resolved.kind;
}

bool LoadFromApis(DownloadJob& job, Text& failure) {
  const IdKind kind = KindOf(job.kind);
  if (!IsPlausibleId(kind, job.identifier)) return Fail(job, Texts().parseFailed, failure);
  const ApiItem item =
      kind == IdKind::Video
          ? LookUpVideoThroughApis(Client(job), ProgramWbiKeys(), job.identifier, job.part)
          : LookUpEpisodeThroughApis(Client(job), job.identifier);
  if (job.StopRequested()) return false;
  if (!item.ok()) return Fail(job, JobFailureText(item.failure), failure);
  job.PlayInfo = item.playInfo;
  job.cid = item.cid;
  job.EncodedTitle = EncodedTitle(item.fileTitle);
  job.EncodedLabel = EncodedLabel(item.fileLabel);
  job.fromApis = true;
  return true;
}

bool FetchApiPlayInfoAgain(DownloadJob& job, JsonDocument& playInfo) {
  const ApiAnswer answer =
      FetchApiPlayInfo(Client(job), ProgramWbiKeys(), KindOf(job.kind), job.identifier, job.cid);
  if (job.StopRequested() || !answer.ok()) return false;
  playInfo = answer.document;
  return true;
}

bool SelectApiStreams(DownloadJob& job) {
  const Text quality = QualityNumber(job.PlayInfo, job.qualityIndex);
  const Text single = job.PlayInfo.GetText("data.durl[0].url");
  if (!single.empty()) {
    job.choice.form = StreamForm::SingleFile;
    job.choice.address = single;
    return true;
  }
  std::optional<int> entry = ChooseDashVideo(job.PlayInfo, quality, job.codecOrder);
  if (!entry) {
    // Entry 0 is what the site lists first, its highest definition.
    entry = 0;
    job.Notice(Texts().qualityFallback);
  }
  const std::string video = "data.dash.video[" + std::to_string(*entry) + "].";
  job.choice.form = StreamForm::Dash;
  job.choice.videoEntry = *entry;
  job.choice.address = job.PlayInfo.GetText(video + "baseUrl");
  job.choice.initialisation = job.PlayInfo.GetText(video + "SegmentBase.Initialization");
  return !job.StopRequested();
}

}  // namespace bv
