#include "download/ranged_transfer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "download/byte_size.h"
#include "download/chunk_plan.h"
#include "download/download_job.h"
#include "download/parallel_parts.h"
#include "download/range_fetch.h"
#include "download/resume_manifest.h"
#include "download/stream_addresses.h"
#include "download/stream_file.h"
#include "net/system_texts.h"

namespace bv {
namespace {

// One stream's ranges on their way into its file.
class StreamRun {
 public:
  StreamRun(DownloadJob& job, StreamAddressList& sources, const ChunkPlan& plan, StreamStage stage,
            const StreamFile& file, RangeChecksums inPlace)
      : job_(job),
        sources_(sources),
        plan_(plan),
        stage_(stage),
        file_(file),
        inPlace_(std::move(inPlace)) {
    for (const auto& [part, checksum] : inPlace_)
      bytesOnDisk_ += ExpectedLength(RangeOfPart(plan_, part), plan_.total);
  }

  bool OneByOne() {
    for (std::int64_t part = 1; part <= plan_.partCount; ++part) {
      if (job_.StopRequested()) return false;
      StartPart(part);
      if (Needed(part) && !FetchPart(part, job_.stop)) return false;
    }
    return true;
  }

  bool InParallel() {
    return FetchPartsInParallel(
        plan_.partCount, job_.settings.connections, job_.stop,
        [this](std::int64_t part) { StartPart(part); },
        [this](std::int64_t part) { return Needed(part); },
        [this](std::int64_t part, std::stop_token stop) { return FetchPart(part, stop); });
  }

  std::int64_t BytesOnDisk() const { return bytesOnDisk_; }

 private:
  bool Needed(std::int64_t part) const { return !inPlace_.contains(part); }

  // What the user sees before part k is fetched: the bar one further and what
  // will remain once k is in.
  void StartPart(std::int64_t part) {
    const ByteRange range = RangeOfPart(plan_, part);
    const Text& prefix =
        stage_ == StreamStage::Video ? Texts().downloadingVideo : Texts().downloadingAudio;
    job_.observer.TransferredBytes(bytesOnDisk_, plan_.total);
    job_.observer.StepProgress();
    job_.observer.SetStatus(prefix + FormatByteSize(static_cast<double>(plan_.total - range.end)));
  }

  // A range that failed all its tries goes on from the same range on the next
  // address that serves the same total, or on renewed ones once its address
  // expired. In place once written and recorded.
  bool FetchPart(std::int64_t part, std::stop_token stop) {
    const ByteRange range = RangeOfPart(plan_, part);
    RangeReport report;
    for (;;) {
      const auto [index, address] = sources_.Current();
      const RangeOutcome outcome = FetchRangeInto(address, job_.settings.siteOrigin, range,
                                                  plan_.total, stop, file_, report);
      if (outcome == RangeOutcome::InPlace) break;
      if (outcome == RangeOutcome::DiskFailed) return Fail(std::move(report.diskFailure));
      if (outcome == RangeOutcome::Stopped || stop.stop_requested()) return false;
      if (!sources_.MoveOnFrom(index, plan_.total, stop, report.lastStatus)) return false;
    }
    if (job_.resume) {
      FileOutcome marked = job_.resume->MarkInPlace(stage_, part, report.checksum);
      if (!marked) return Fail(std::move(marked));
    }
    bytesOnDisk_ += ExpectedLength(range, plan_.total);
    return true;
  }

  // The first local failure is what the job reports.
  bool Fail(FileOutcome failure) {
    std::lock_guard lock(failureMutex_);
    if (!job_.fileFailure) job_.fileFailure = std::move(failure);
    return false;
  }

  DownloadJob& job_;
  StreamAddressList& sources_;
  const ChunkPlan& plan_;
  const StreamStage stage_;
  const StreamFile& file_;
  const RangeChecksums inPlace_;
  // Added by whichever thread put a range in place; the observer hears of it on
  // the job's thread, with each step and once every range is in.
  std::atomic<std::int64_t> bytesOnDisk_{0};
  std::mutex failureMutex_;
};

// Of the ranges recorded in place, those whose bytes the file still holds: a power
// loss can keep a range's record and lose its bytes.
RangeChecksums StillInPlace(const StreamFile& file, const ChunkPlan& plan,
                            const RangeChecksums& recorded) {
  RangeChecksums inPlace;
  for (const auto& [part, checksum] : recorded) {
    if (part < 1 || part > plan.partCount) continue;
    const ByteRange range = RangeOfPart(plan, part);
    if (file.ChecksumAt(range.start, ExpectedLength(range, plan.total)) == checksum)
      inPlace.emplace(part, checksum);
  }
  return inPlace;
}

// The stream's file, sized to `plan.total`, with the ranges an earlier run put in
// place there (kept only while the file still holds them); nullopt with
// job.fileFailure set when it cannot be made or recorded.
std::optional<StreamFile> OpenStreamFile(DownloadJob& job, StreamStage stage, const Text& identity,
                                         const ChunkPlan& plan, RangeChecksums& inPlace) {
  const Text path = StreamFilePath(job, stage);
  if (std::find(job.streamFiles.begin(), job.streamFiles.end(), path) == job.streamFiles.end())
    job.streamFiles.push_back(path);
  const RangeChecksums recorded =
      job.resume ? job.resume->Recorded(stage, identity, plan.total) : RangeChecksums{};
  FileOutcome failure;
  std::optional<StreamFile> file = StreamFile::Open(path, plan.total, !recorded.empty(), failure);
  inPlace = file && file->KeptBytes() ? StillInPlace(*file, plan, recorded) : RangeChecksums{};
  if (file && job.resume) failure = job.resume->BeginStream(stage, identity, plan.total, inPlace);
  if (file && failure) return file;
  if (!job.fileFailure) job.fileFailure = std::move(failure);
  return std::nullopt;
}

}  // namespace

Text StreamFilePath(const DownloadJob& job, StreamStage stage) {
  return JoinedFilePath(job.cacheFolder, DigestName(job.EncodedTitle), stage);
}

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
  StreamAddressList sources(job, addresses, probeRange, std::move(renew));
  const std::int64_t total = sources.ProbeFirst();
  if (job.StopRequested()) return std::nullopt;
  // No answer from a stream an earlier run began: the ranges it put in place are
  // worth more than an empty stream, so the job fails as the network's fault.
  if (total == 0 && job.resume && job.resume->HasRanges(stage)) return std::nullopt;

  const ChunkPlan plan = PlanChunks(total);
  job.observer.SetProgressMaximum(plan.barMaximum);
  RangeChecksums inPlace;
  const Text identity = StreamIdentity(addresses.empty() ? std::string() : addresses.front());
  std::optional<StreamFile> file = OpenStreamFile(job, stage, identity, plan, inPlace);
  if (!file) return std::nullopt;

  StreamRun run(job, sources, plan, stage, *file, std::move(inPlace));
  const bool fetched = job.settings.connections > 1 ? run.InParallel() : run.OneByOne();
  FileOutcome closed = file->Close();
  if (!fetched) return std::nullopt;
  if (!closed) {
    if (!job.fileFailure) job.fileFailure = std::move(closed);
    return std::nullopt;
  }
  if (plan.partCount > 0) job.observer.TransferredBytes(run.BytesOnDisk(), total);
  return StreamParts{plan.partCount, total, file->Path()};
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
