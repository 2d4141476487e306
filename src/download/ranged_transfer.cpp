#include "download/ranged_transfer.h"

#include <mutex>

#include "download/byte_size.h"
#include "download/chunk_plan.h"
#include "download/cookie_scope.h"
#include "download/download_job.h"
#include "download/parallel_parts.h"
#include "download/range_fetch.h"
#include "net/system_texts.h"
#include "util/work_files.h"

namespace bv {

std::optional<StreamParts> TransferStream(DownloadJob& job, const std::string& address,
                                          const Text& probeRange, StreamStage stage) {
  const Settings& settings = job.settings;
  // The cookie text carries the login; a content server elsewhere gets none, and
  // then has nothing to merge into it either.
  Text* cookies = SiteMayReceiveCookies(address, settings.siteOrigin, settings.apiOrigin)
                      ? &job.CookieText
                      : nullptr;
  // An empty address (an episode without audio) has no size to ask for.
  const std::int64_t total = address.empty() ? 0
                                             : ProbeStreamSize(address, settings.siteOrigin,
                                                               probeRange, cookies, job.stop);
  if (job.StopRequested()) return std::nullopt;

  const ChunkPlan plan = PlanChunks(total);
  WindowPort& window = job.window;
  window.SetProgressMaximum(Control::进度条1, plan.barMaximum);
  const Text& prefix =
      stage == StreamStage::Video ? Texts().downloadingVideo : Texts().downloadingAudio;
  const Text partBase = PartBaseName(job.EncodedTitle);

  // What the user sees before part k is fetched: the bar one further and what will
  // remain once k is in.
  const auto startPart = [&](std::int64_t part) {
    const ByteRange range = RangeOfPart(plan, part);
    window.SetProgressPosition(Control::进度条1, window.ProgressPosition(Control::进度条1) + 1);
    window.SetText(Control::标签2, prefix + FormatByteSize(static_cast<double>(total - range.end)));
  };
  const auto fetchBody = [&](std::int64_t part, std::stop_token stop) {
    return FetchRange(address, settings.siteOrigin, RangeOfPart(plan, part), total, stop);
  };
  const auto partPath = [&](std::int64_t part) {
    return PartFilePath(job.cacheFolder, partBase, part, stage);
  };
  // A part that cannot be written would silently corrupt the joined file; the
  // first such failure is what the job reports.
  std::mutex failureMutex;
  const auto writePart = [&](std::int64_t part, const Bytes& body) {
    FileOutcome written = WriteWorkFile(partPath(part), body);
    if (written) return true;
    std::lock_guard lock(failureMutex);
    if (!job.fileFailure) job.fileFailure = std::move(written);
    return false;
  };
  const StreamParts parts{plan.partCount, total};

  if (settings.connections > 1) {
    std::int64_t started = 0;
    const bool fetched = FetchPartsInParallel(
        plan.partCount, settings.connections, job.stop,
        [&](std::int64_t part) {
          startPart(part);
          started = part;
        },
        [&](std::int64_t part, std::stop_token stop) {
          const std::optional<Bytes> body = fetchBody(part, stop);
          return body && writePart(part, *body);
        });
    // Every slot has ended: any part that was started may have been written.
    for (std::int64_t part = 1; part <= started; ++part) job.ownFiles.push_back(partPath(part));
    if (!fetched) return std::nullopt;
    return parts;
  }
  for (std::int64_t part = 1; part <= plan.partCount; ++part) {
    if (job.StopRequested()) return std::nullopt;
    startPart(part);
    const std::optional<Bytes> body = fetchBody(part, job.stop);
    if (!body) return std::nullopt;
    job.ownFiles.push_back(partPath(part));
    if (!writePart(part, *body)) return std::nullopt;
  }
  return parts;
}

std::optional<TransferredParts> TransferStages(DownloadJob& job) {
  TransferredParts parts;
  WindowPort& window = job.window;
  if (job.choice.form == StreamForm::SingleFile) {
    // The bar stays where the loop left it; the merge resets it.
    const auto video = TransferStream(job, job.choice.address, "0-1", StreamStage::Video);
    if (!video) return std::nullopt;
    parts.video = *video;
    return parts;
  }
  const auto video =
      TransferStream(job, job.choice.address, job.choice.initialisation, StreamStage::Video);
  if (!video) return std::nullopt;
  parts.video = *video;
  window.SetProgressPosition(Control::进度条1, 0);

  const Text audioAddress = job.PlayInfo.GetText("data.dash.audio[0].baseUrl");
  const Text audioRange = job.PlayInfo.GetText("data.dash.audio[0].SegmentBase.Initialization");
  // A video without sound has no audio entry; an episode always runs the stage (an
  // empty address then gives no size and no parts).
  if (job.kind != JobKind::Episode && audioAddress.empty()) return parts;
  const auto audio = TransferStream(job, audioAddress, audioRange, StreamStage::Audio);
  if (!audio) return std::nullopt;
  parts.audio = *audio;
  window.SetProgressPosition(Control::进度条1, 0);
  return parts;
}

}  // namespace bv
