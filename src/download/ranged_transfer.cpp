#include "download/ranged_transfer.h"

#include <atomic>

#include "download/byte_size.h"
#include "download/chunk_plan.h"
#include "download/cookie_scope.h"
#include "download/download_job.h"
#include "download/parallel_parts.h"
#include "download/range_fetch.h"
#include "net/system_texts.h"
#include "util/files.h"

namespace bv {

std::optional<std::int64_t> TransferStream(DownloadJob& job, const std::string& address,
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
  JobObserver& observer = job.observer;
  observer.SetProgressMaximum(plan.barMaximum);
  const Text& prefix =
      stage == StreamStage::Video ? Texts().downloadingVideo : Texts().downloadingAudio;
  const Text partBase = PartBaseName(job.EncodedTitle);
  // Bytes on disk, added by whichever thread wrote them; the observer hears of them
  // on this thread, with each step and once every part is in.
  std::atomic<std::int64_t> bytesOnDisk{0};

  // What the user sees before part k is fetched: the bar one further and what will
  // remain once k is in.
  const auto startPart = [&](std::int64_t part) {
    const ByteRange range = RangeOfPart(plan, part);
    observer.TransferredBytes(bytesOnDisk, total);
    observer.StepProgress();
    observer.SetStatus(prefix + FormatByteSize(static_cast<double>(total - range.end)));
  };
  const auto fetchBody = [&](std::int64_t part, std::stop_token stop) {
    const ByteRange range = RangeOfPart(plan, part);
    return FetchRange(address, settings.siteOrigin, range, ExpectedLength(range, total), stop);
  };
  const auto partPath = [&](std::int64_t part) {
    return PartFilePath(job.cacheFolder, partBase, part, stage);
  };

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
          if (!body || !WriteWholeFile(partPath(part), *body)) return false;
          bytesOnDisk += static_cast<std::int64_t>(body->size());
          return true;
        });
    // Every slot has ended: any part that was started may have been written.
    for (std::int64_t part = 1; part <= started; ++part) job.ownFiles.push_back(partPath(part));
    if (!fetched) return std::nullopt;
    if (plan.partCount > 0) observer.TransferredBytes(bytesOnDisk, total);
    return plan.partCount;
  }
  for (std::int64_t part = 1; part <= plan.partCount; ++part) {
    if (job.StopRequested()) return std::nullopt;
    startPart(part);
    const std::optional<Bytes> body = fetchBody(part, job.stop);
    if (!body) return std::nullopt;
    const Text path = partPath(part);
    job.ownFiles.push_back(path);
    // A part that cannot be written would silently corrupt the joined file.
    if (!WriteWholeFile(path, *body)) return std::nullopt;
    bytesOnDisk += static_cast<std::int64_t>(body->size());
  }
  if (plan.partCount > 0) observer.TransferredBytes(bytesOnDisk, total);
  return plan.partCount;
}

std::optional<TransferredParts> TransferStages(DownloadJob& job) {
  TransferredParts parts;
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
  job.observer.ResetProgress();

  const Text audioAddress = job.PlayInfo.GetText("data.dash.audio[0].baseUrl");
  const Text audioRange = job.PlayInfo.GetText("data.dash.audio[0].SegmentBase.Initialization");
  // A video without sound has no audio entry; an episode always runs the stage (an
  // empty address then gives no size and no parts).
  if (job.kind != JobKind::Episode && audioAddress.empty()) return parts;
  const auto audio = TransferStream(job, audioAddress, audioRange, StreamStage::Audio);
  if (!audio) return std::nullopt;
  parts.audio = *audio;
  job.observer.ResetProgress();
  return parts;
}

}  // namespace bv
