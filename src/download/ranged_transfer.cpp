#include "download/ranged_transfer.h"

#include <atomic>
#include <mutex>

#include "download/byte_size.h"
#include "download/chunk_plan.h"
#include "download/download_job.h"
#include "download/parallel_parts.h"
#include "download/range_fetch.h"
#include "download/stream_addresses.h"
#include "net/system_texts.h"
#include "util/work_files.h"

namespace bv {

std::optional<StreamParts> TransferStream(DownloadJob& job, const std::string& address,
                                          const Text& probeRange, StreamStage stage) {
  // An empty address (an episode without audio) has no size to ask for.
  return TransferStream(
      job, address.empty() ? std::vector<std::string>{} : std::vector<std::string>{address},
      probeRange, stage);
}

std::optional<StreamParts> TransferStream(DownloadJob& job,
                                          const std::vector<std::string>& addresses,
                                          const Text& probeRange, StreamStage stage,
                                          RenewAddresses renew) {
  const Settings& settings = job.settings;
  StreamAddressList sources(job, addresses, probeRange, std::move(renew));
  const std::int64_t total = sources.ProbeFirst();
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
  // A range that failed all its tries goes on from the same range on the next
  // address that serves the same total, or on renewed ones once its address expired.
  const auto fetchBody = [&](std::int64_t part, std::stop_token stop) -> std::optional<Bytes> {
    for (;;) {
      const auto [index, address] = sources.Current();
      int status = 0;
      std::optional<Bytes> body =
          FetchRange(address, settings.siteOrigin, RangeOfPart(plan, part), total, stop, &status);
      if (body || stop.stop_requested()) return body;
      if (!sources.MoveOnFrom(index, total, stop, status)) return std::nullopt;
    }
  };
  const auto partPath = [&](std::int64_t part) {
    return PartFilePath(job.cacheFolder, partBase, part, stage);
  };
  // A part that cannot be written would silently corrupt the joined file; the
  // first such failure is what the job reports.
  std::mutex failureMutex;
  const auto writePart = [&](std::int64_t part, const Bytes& body) {
    FileOutcome written = WriteWorkFile(partPath(part), body);
    if (written) {
      bytesOnDisk += static_cast<std::int64_t>(body.size());
      return true;
    }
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
    if (plan.partCount > 0) observer.TransferredBytes(bytesOnDisk, total);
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
  if (plan.partCount > 0) observer.TransferredBytes(bytesOnDisk, total);
  return parts;
}

std::optional<TransferredParts> TransferStages(DownloadJob& job) {
  TransferredParts parts;
  if (job.choice.form == StreamForm::SingleFile) {
    // The bar stays where the loop left it; the merge resets it.
    std::vector<std::string> addresses = StreamAddresses(job.PlayInfo, "data.durl[0]", "url");
    if (addresses.empty() || addresses.front() != job.choice.address)
      addresses = {job.choice.address};
    const auto video = TransferStream(job, addresses, "0-1", StreamStage::Video,
                                      PlayInfoRenewal(job, "data.durl[0]"));
    if (!video) return std::nullopt;
    parts.video = *video;
    return parts;
  }
  const std::string entry = "data.dash.video[" + std::to_string(job.choice.videoEntry) + "]";
  std::vector<std::string> videoAddresses = StreamAddresses(job.PlayInfo, entry, "baseUrl");
  if (videoAddresses.empty() || videoAddresses.front() != job.choice.address)
    videoAddresses = {job.choice.address};  // the choice is what counts
  const auto video = TransferStream(job, videoAddresses, job.choice.initialisation,
                                    StreamStage::Video, PlayInfoRenewal(job, entry));
  if (!video) return std::nullopt;
  parts.video = *video;
  job.observer.ResetProgress();

  const Text audioAddress = job.PlayInfo.GetText("data.dash.audio[0].baseUrl");
  const Text audioRange = job.PlayInfo.GetText("data.dash.audio[0].SegmentBase.Initialization");
  // A video without sound has no audio entry; an episode always runs the stage (an
  // empty address then gives no size and no parts).
  if (job.kind != JobKind::Episode && audioAddress.empty()) return parts;
  std::vector<std::string> audioAddresses =
      StreamAddresses(job.PlayInfo, "data.dash.audio[0]", "baseUrl");
  if (audioAddresses.empty() || audioAddresses.front() != audioAddress)
    audioAddresses =
        audioAddress.empty() ? std::vector<std::string>{} : std::vector<std::string>{audioAddress};
  const auto audio = TransferStream(job, audioAddresses, audioRange, StreamStage::Audio,
                                    PlayInfoRenewal(job, "data.dash.audio[0]"));
  if (!audio) return std::nullopt;
  parts.audio = *audio;
  job.observer.ResetProgress();
  return parts;
}

}  // namespace bv
