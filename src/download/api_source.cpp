/*
 * Serves a download job from the site's APIs: it turns typed input into an identifier, loads the
 * item, fetches its play information again and picks the streams. Loading needs job.identifier and
 * fills in the play answer and cid that the later steps use. Each step that makes requests checks
 * for a stop before it looks at the result, so a cancelled job is not told of a site failure.
 */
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
  // Points into the job, so the client must not outlive it; the callers here build a new one for
  // each request.
  client.cookies = &job.CookieText;
  client.abortRequested = job.AbortCheck();
  client.allForms = job.extras.allQualities;
  return client;
}

IdKind KindOf(JobKind kind) {
  return kind == JobKind::Episode ? IdKind::Episode : IdKind::Video;
}

// A failure the job tells: given as a notice, and returned.
Unexpected Told(DownloadJob& job, const Text& message) {
  job.Notice(message);
  return Fail(FailureKind::Site, message);
}

// The job's messages keep its own "解析失败" for everything but the refusals.
Text JobFailureText(ApiFailure failure) {
  if (failure == ApiFailure::RiskControl || failure == ApiFailure::RegionOrPayment)
    return FailureText(failure, Texts().parseFailed);
  return Texts().parseFailed;
}

}  // namespace

Result<IdKind> ResolveJobInput(DownloadJob& job, const Text& typed, IdKind chosen) {
  const ItemInput input = RecogniseInput(typed, chosen);
  const LookupOrigins origins{job.settings.siteOrigin, job.settings.apiOrigin,
                              job.settings.shortLinkOrigin};
  Result<ResolvedInput> resolved = ResolveInput(input, origins, Client(job));
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  if (!resolved) return Told(job, JobFailureText(ApiFailureOf(resolved.error())));
  // Written only after success, so a failed lookup leaves the job's identifier and part alone. The
  // kind is returned, not stored.
  job.identifier = std::move(resolved->pageId);
  job.part = resolved->part;
  return resolved->kind;
}

Result<void> LoadFromApis(DownloadJob& job) {
  const IdKind kind = KindOf(job.kind);
  // An implausible identifier is refused before any request goes out.
  if (!IsPlausibleId(kind, job.identifier)) return Told(job, Texts().parseFailed);
  Result<ApiItem> looked =
      kind == IdKind::Video
          ? LookUpVideoThroughApis(Client(job), ProgramWbiKeys(), job.identifier, job.part)
          : LookUpEpisodeThroughApis(Client(job), job.identifier);
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  if (!looked) return Told(job, JobFailureText(ApiFailureOf(looked.error())));
  ApiItem& item = *looked;
  job.play = std::move(item.play);
  job.cid = item.reference.cid.Text();
  job.EncodedTitle = EncodedTitle(item.fileTitle);
  job.EncodedLabel = EncodedLabel(item.fileLabel);
  // PlayInfoRenewal reads this to fetch new addresses by the same route.
  job.fromApis = true;
  return {};
}

// Leaves the job unchanged and gives no notice, so the caller decides what a failure means.
Result<PlayAnswer> FetchApiPlayInfoAgain(DownloadJob& job) {
  const Result<ApiDocument> answer =
      FetchApiPlayInfo(Client(job), ProgramWbiKeys(), KindOf(job.kind), job.identifier, job.cid);
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  if (!answer) return Fail(FailureKind::Site, answer.error().message);
  // The body as it came: the document would hold its numbers as doubles.
  return ReadPlayAnswer(answer->body);
}

bool SelectApiStreams(DownloadJob& job) {
  const Text quality = job.play.QualityNumber(job.qualityIndex);
  // job.play must hold a segment with an address here, as front() on an empty container is
  // undefined.
  if (job.play.IsSingleFile()) {
    job.choice.form = StreamForm::SingleFile;
    job.choice.address = job.play.segments.front().addresses.front();
    return true;
  }
  ChooseDashStreams(job, quality);
  return !job.StopRequested();
}

}  // namespace bv
