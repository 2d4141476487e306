#include "download/job_flow.h"

#include <cerrno>
#include <chrono>

#include "download/api_source.h"
#include "download/file_names.h"
#include "download/job_folders.h"
#include "download/job_transfer.h"
#include "download/merge_finish.h"
#include "download/side_items.h"
#include "download/start_up_sweep.h"
#include "download/stream_selection.h"
#include "lookup/api_item.h"
#include "lookup/item_resolution.h"
#include "lookup/page_state.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/http_exchange.h"
#include "net/system_texts.h"
#include "site/play_url.h"
#include "util/console_runner.h"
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

// The job's kind, item and folders; a result when the job ends here.
std::optional<JobResult> PrepareJob(DownloadJob& job, const JobRequest& request) {
  job.CookieText = ItemCookieText(job.settings.sessionCookie,
                                  job.extras.allQualities ? kAllFormsFnval : kDashFnval);
  const std::optional<JobKind> chosen = DecideJobKind(request.path, request.kind);
  if (!chosen) return JobFailed(FailureKind::Usage);
  const Result<IdKind> named =
      ResolveJobInput(job, request.identifier, request.kind.value_or(IdKind::Video));
  if (!named) {
    if (job.StopRequested()) return JobFailed(FailureKind::Stopped);
    return JobFailed(FailureKind::Site, named.error().message);
  }
  job.kind = *DecideJobKind(request.path, *named);

  const JobFolders folders = ResolveJobFolders(job.settings);
  job.cacheRoot = folders.cache;
  job.outputFolder = folders.output;
  for (const Text& folder : {job.cacheRoot, job.outputFolder}) {
    if (!MakeSureDirectoryPathExists(folder)) {
      const Text message = FileFailureText(FileFailure(folder, errno));
      job.Notice(message);
      return JobFailed(FailureKind::Disk, message);
    }
  }
  // The faces sweep at start-up; a program that runs for days sweeps here too, and
  // folders that running jobs hold are never touched.
  RemoveUnusedWorkFolders(job.cacheRoot, kUnusedWorkFolderAge);
  return std::nullopt;
}

// The item's play information and the streams chosen from it, from its page or,
// when the page lacks its state, from the APIs the lookup used.
std::optional<JobResult> ChooseStreams(DownloadJob& job) {
  if (FetchItemPage(job)) {
    ReadItemState(job);
    if (SelectStreams(job)) return std::nullopt;
    if (job.StopRequested()) return JobFailed(FailureKind::Stopped);
    return JobFailed(FailureKind::Site, Texts().parseFailed);
  }
  if (job.StopRequested()) return JobFailed(FailureKind::Stopped);
  const Result<void> loaded = LoadFromApis(job);
  if (loaded && SelectApiStreams(job)) return std::nullopt;
  if (job.StopRequested()) return JobFailed(FailureKind::Stopped);
  return JobFailed(FailureKind::Site, loaded ? Text() : loaded.error().message);
}

// What the streams' files of a job hold: the same item, quality and codec give
// the same bytes, whichever addresses serve them.
ResumeKey ResumeKeyOf(const DownloadJob& job) {
  static constexpr const char* kKindNames[] = {"forced", "episode", "video"};
  ResumeKey key;
  key.item = Text(kKindNames[static_cast<int>(job.kind)]) + " " + job.identifier + " p" +
             std::to_string(job.part) + " " + job.bvid + " " + job.cid;
  if (job.choice.form == StreamForm::SingleFile) {
    key.quality = std::to_string(job.play.quality);
    key.codec = "single";
    return key;
  }
  const DashStream* video =
      job.choice.videoEntry ? &job.play.video[*job.choice.videoEntry] : nullptr;
  const DashStream* audio = ChosenAudio(job);
  key.quality = video ? std::to_string(video->id) : Text();
  key.codec = "dash " + (video ? video->codecs : Text()) + " " + (audio ? audio->codecs : Text());
  return key;
}

// Locks the job's own work folder for its output and reads what an earlier run
// of the same job left there.
std::optional<JobResult> ClaimWorkFolder(DownloadJob& job, const Text& output) {
  Result<WorkFolder> claimed = WorkFolder::Claim(job.cacheRoot, output);
  if (!claimed) {
    const bool busy = claimed.error().kind == FailureKind::Busy;
    const Text message = busy ? Texts().outputBusy + output : FileFailureText(claimed.error());
    job.Notice(message);
    return JobFailed(busy ? FailureKind::Busy : FailureKind::Disk, message);
  }
  job.workFolder.emplace(std::move(*claimed));
  job.cacheFolder = job.workFolder->Path();
  // What a run of this job killed while converting left beside the output; only a
  // run that holds the job's lock may take it away.
  const Text temporary = TemporaryOutputPath(output);
  if (FileExists(temporary)) DeleteFileAt(temporary);
  job.resume.emplace(job.cacheFolder, ResumeKeyOf(job));
  // Both, from the start: a run of another quality may have left either; and every
  // further piece of a single file.
  job.streamFiles = {StreamFilePath(job, StreamStage::Video),
                     StreamFilePath(job, StreamStage::Audio)};
  if (job.choice.form == StreamForm::SingleFile)
    for (std::size_t piece = 2; piece <= job.play.segments.size(); ++piece)
      job.streamFiles.push_back(SegmentFilePath(job, static_cast<int>(piece)));
  return std::nullopt;
}

JobResult TransferAndMerge(DownloadJob& job) {
  // Without the media tool the streams could never become the MP4: say so before
  // a byte is fetched.
  if (const Result<void> tool = CanStartProgram(MediaToolPath(job.settings.programDirectory));
      !tool) {
    job.Notice(tool.error().message);
    return JobFailed(FailureKind::MediaTool, tool.error().message);
  }
  const Result<TransferredStreams> streams = TransferStages(job);
  if (streams) {
    // Fetched before the remux, which takes the tags, chapters and cover art.
    SideItems side = PrepareSideItems(job);
    return MergeAndFinish(job, *streams, &side);
  }
  // A range that failed all its tries leaves a hole: the job ends, and only the
  // ranges in place stay for the next run.
  job.LeaveOnlyWhatResumeKeeps();
  if (job.StopRequested() || streams.error().kind == FailureKind::Stopped)
    return JobFailed(FailureKind::Stopped);
  if (streams.error().kind == FailureKind::Disk) {
    const Text message = FileFailureText(streams.error());
    job.Notice(message);
    return JobFailed(FailureKind::Disk, message);
  }
  job.Notice(Texts().downloadFailedNetwork);
  return JobFailed(FailureKind::Network, Texts().downloadFailedNetwork);
}

JobResult RunJob(DownloadJob& job, const JobRequest& request) {
  if (std::optional<JobResult> ended = PrepareJob(job, request)) return *ended;
  if (std::optional<JobResult> ended = ChooseStreams(job)) return *ended;
  if (job.extras.audioOnly && job.choice.form == StreamForm::Dash && !ChosenAudio(job)) {
    job.Notice(Texts().noAudioStream);
    return JobFailed(FailureKind::Site, Texts().noAudioStream);
  }
  const Text output = JobOutputPath(job);
  if (!request.overwrite && FileExists(output)) return FinishedOutput(JobEnd::Skipped, output);
  if (std::optional<JobResult> ended = ClaimWorkFolder(job, output)) return *ended;
  return TransferAndMerge(job);
}

}  // namespace

std::string ItemPageAddress(const DownloadJob& job) {
  const IdKind kind = job.kind == JobKind::Episode ? IdKind::Episode : IdKind::Video;
  return ItemPageAddress(job.settings.siteOrigin, kind, job.identifier, job.part);
}

bool FetchItemPage(DownloadJob& job) {
  HttpRequest request;
  request.url = ItemPageAddress(job);
  request.cookies = job.CookieText;
  request.abortRequested = job.AbortCheck();
  HttpResponse response = SendHttpRequest(request);
  if (response.cookieJar) job.CookieText = std::move(*response.cookieJar);
  const Text page = Utf8ToAnsi(Gunzip(response.body));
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
  JobResult result = JobFailed(FailureKind::Internal);
  try {
    result = RunJob(job, request);
  } catch (...) {
    // Nothing may escape a thread body. A job that broke off is a fault of the
    // program, told as one with its cause, never passed off as a stop.
    result = JobFailed(FailureKind::Internal, CurrentInternalErrorText());
  }
  // A stopped job leaves no output, and its streams' files only when a range of
  // them is in place for the next run; so does one that broke off.
  const std::optional<FailureKind> failed = FailedWith(result);
  const bool stopped = job.StopRequested() || failed == FailureKind::Stopped;
  if (stopped || failed == FailureKind::Internal) job.LeaveOnlyWhatResumeKeeps();
  if (stopped) result = JobFailed(FailureKind::Stopped);
  observer.Finished(result);
  return result;
}

}  // namespace bv
