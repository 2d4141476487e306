#include "download/job_flow.h"

#include <cerrno>
#include <chrono>

#include "download/api_source.h"
#include "download/file_names.h"
#include "download/job_folders.h"
#include "download/merge_finish.h"
#include "download/ranged_transfer.h"
#include "download/start_up_sweep.h"
#include "lookup/api_item.h"
#include "lookup/item_resolution.h"
#include "lookup/page_state.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/system_texts.h"
#include "net/web_request.h"
#include "util/files.h"

namespace bv {
namespace {

std::size_t RequiredStateTexts(JobKind kind) {
  switch (kind) {
    case JobKind::ForcedVideo:
      return 2;
    case JobKind::Episode:
      return 4;
    case JobKind::Video:
      return 3;
  }
  return 0;
}

JobResult RunJob(DownloadJob& job, const JobRequest& request) {
  job.CookieText = "CURRENT_FNVAL=16;SESSDATA=" + job.settings.sessionCookie + ";";
  const std::optional<JobKind> chosen = DecideJobKind(request.path, request.kind);
  if (!chosen) return {JobOutcome::NotStarted};
  Text failure;
  const std::optional<IdKind> named =
      ResolveJobInput(job, request.identifier, request.kind.value_or(IdKind::Video), failure);
  if (!named) {
    if (job.StopRequested()) return {JobOutcome::Stopped};
    return {JobOutcome::SiteFailed, {}, failure};
  }
  job.kind = *DecideJobKind(request.path, *named);

  const JobFolders folders = ResolveJobFolders(job.settings);
  job.cacheFolder = folders.cache;
  job.outputFolder = folders.output;
  for (const Text& folder : {job.cacheFolder, job.outputFolder}) {
    if (!MakeSureDirectoryPathExists(folder)) {
      const Text message = FileFailureText(FileOutcome::Failed(folder, errno));
      job.Notice(message);
      return {JobOutcome::DiskFailed, {}, message};
    }
  }
  // The faces sweep at start-up; a program that runs for days sweeps here too, and
  // folders that running jobs hold are never touched.
  RemoveUnusedWorkFolders(job.cacheFolder, kUnusedWorkFolderAge);

  if (FetchItemPage(job)) {
    ReadItemState(job);
    if (!SelectStreams(job)) {
      if (job.StopRequested()) return {JobOutcome::Stopped};
      return {JobOutcome::SiteFailed, {}, Texts().parseFailed};
    }
  } else {
    // The page lacks its state: the same APIs the lookup showed the item from.
    if (job.StopRequested()) return {JobOutcome::Stopped};
    if (!LoadFromApis(job, failure) || !SelectApiStreams(job)) {
      if (job.StopRequested()) return {JobOutcome::Stopped};
      return {JobOutcome::SiteFailed, {}, failure};
    }
  }
  const Text output = JobOutputPath(job);
  if (!request.overwrite && FileExists(output)) return {JobOutcome::Skipped, output};
  std::optional<FileOutcome> claimFailure;
  std::optional<WorkFolder> claimed = WorkFolder::Claim(job.cacheFolder, output, claimFailure);
  if (!claimed) {
    const Text message =
        claimFailure ? FileFailureText(*claimFailure) : Texts().outputBusy + output;
    job.Notice(message);
    return {claimFailure ? JobOutcome::DiskFailed : JobOutcome::OutputBusy, {}, message};
  }
  job.workFolder.emplace(std::move(*claimed));
  job.cacheFolder = job.workFolder->Path();
  const std::optional<TransferredParts> parts = TransferStages(job);
  if (!parts) {
    // A range that failed all its tries would leave a hole in the joined file;
    // nothing of the job stays behind.
    job.RemoveOwnFiles();
    if (job.StopRequested()) return {JobOutcome::Stopped};
    if (job.fileFailure) {
      const Text message = FileFailureText(*job.fileFailure);
      job.Notice(message);
      return {JobOutcome::DiskFailed, {}, message};
    }
    job.Notice(Texts().downloadFailedNetwork);
    return {JobOutcome::NetworkFailed, {}, Texts().downloadFailedNetwork};
  }
  return MergeAndFinish(job, *parts);
}

}  // namespace

std::string ItemPageAddress(const DownloadJob& job) {
  const IdKind kind = job.kind == JobKind::Episode ? IdKind::Episode : IdKind::Video;
  return ItemPageAddress(job.settings.siteOrigin, kind, job.identifier, job.part);
}

bool FetchItemPage(DownloadJob& job) {
  RequestArguments request;
  request.url = ItemPageAddress(job);
  request.cookies = &job.CookieText;
  request.abortRequested = job.AbortCheck();
  const Text page = Utf8ToAnsi(Gunzip(WebRequest(request)));
  const std::string_view marker =
      job.kind == JobKind::Episode ? EpisodePageMarker : VideoPageMarker;
  job.stateTexts = ExtractPageState(page, marker);
  return !job.StopRequested() && job.stateTexts.size() == RequiredStateTexts(job.kind);
}

void ReadItemState(DownloadJob& job) {
  const std::size_t item = RequiredStateTexts(job.kind);  // the page state is the last text
  job.PlayInfo.Parse(job.stateTexts.size() >= item ? job.stateTexts[item - 1] : Text());
  switch (job.kind) {
    case JobKind::ForcedVideo: {
      job.bvid = job.PlayInfo.GetText("videoData.bvid");
      const Text partCid = job.part > 1 ? PartCid(job.PlayInfo, "videoData.pages", job.part) : "";
      job.cid = partCid.empty() ? job.PlayInfo.GetText("videoData.cid") : partCid;
      job.EncodedTitle = EncodedTitle(job.PlayInfo.GetText("videoData.title"));
      job.EncodedLabel = EncodedLabel(PartLabel(job.PlayInfo, "videoData.pages", job.part));
      break;
    }
    case JobKind::Episode:
      job.EncodedTitle = EncodedTitle(job.PlayInfo.GetText("mediaInfo.title"));
      job.EncodedLabel = EncodedLabel(job.PlayInfo.GetText("epInfo.titleFormat"));
      break;
    case JobKind::Video:
      job.EncodedTitle = EncodedTitle(job.PlayInfo.GetText("videoData.title"));
      job.EncodedLabel = EncodedLabel(PartLabel(job.PlayInfo, "videoData.pages", job.part));
      break;
  }
}

JobResult RunDownloadJob(const JobRequest& request, JobObserver& observer, std::stop_token stop) {
  DownloadJob job(observer, request, std::move(stop));
  JobResult result;
  try {
    result = RunJob(job, request);
  } catch (...) {
    // Nothing may escape a thread body; a job that broke off counts as stopped.
    result = {JobOutcome::Stopped};
  }
  // A stopped job leaves none of its files: no parts, no joined files, no output.
  if (job.StopRequested() || result.outcome == JobOutcome::Stopped) {
    job.RemoveOwnFiles();
    result = {JobOutcome::Stopped};
  }
  observer.Finished(result);
  return result;
}

}  // namespace bv
