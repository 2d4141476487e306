#include "transfer/ranged_transfer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "net/system_texts.h"
#include "progress/byte_size.h"
#include "transfer/chunk_plan.h"
#include "transfer/parallel_parts.h"
#include "transfer/range_fetch.h"
#include "transfer/resume_manifest.h"
#include "transfer/stream_file.h"

namespace bv {
namespace {

Failure DiskFailure(const FileOutcome& outcome) {
  return Failure{FailureKind::Disk, outcome.cause, outcome.path, outcome.error};
}

// One stream's ranges on their way into its file.
class StreamRun {
 public:
  StreamRun(const TransferOptions& options, TransferSink& sink, StreamAddressList& sources,
            const ChunkPlan& plan, StreamStage stage, const StreamFile& file,
            RangeChecksums inPlace)
      : options_(options),
        sink_(sink),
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
      if (options_.stop.stop_requested()) return false;
      StartPart(part);
      if (Needed(part) && !FetchPart(part, options_.stop)) return false;
    }
    return true;
  }

  bool InParallel() {
    return FetchPartsInParallel(
        plan_.partCount, options_.connections, options_.stop,
        [this](std::int64_t part) { StartPart(part); },
        [this](std::int64_t part) { return Needed(part); },
        [this](std::int64_t part, std::stop_token stop) { return FetchPart(part, stop); });
  }

  std::int64_t BytesOnDisk() const { return bytesOnDisk_; }
  // The first local failure, once the run has ended.
  const std::optional<Failure>& DiskFailed() const { return diskFailure_; }

 private:
  bool Needed(std::int64_t part) const { return !inPlace_.contains(part); }

  // What the user sees before part k is fetched: the bar one further and what
  // will remain once k is in.
  void StartPart(std::int64_t part) {
    const ByteRange range = RangeOfPart(plan_, part);
    const Text& prefix =
        stage_ == StreamStage::Video ? Texts().downloadingVideo : Texts().downloadingAudio;
    sink_.TransferredBytes(bytesOnDisk_, plan_.total);
    sink_.StepProgress();
    sink_.SetStatus(prefix + FormatByteSize(static_cast<double>(plan_.total - range.end)));
  }

  // A range that failed all its tries goes on from the same range on the next
  // address that serves the same total, or on renewed ones once its address
  // expired. In place once written and recorded.
  bool FetchPart(std::int64_t part, std::stop_token stop) {
    const ByteRange range = RangeOfPart(plan_, part);
    RangeReport report;
    for (;;) {
      const auto [index, address] = sources_.Current();
      const RangeOutcome outcome =
          FetchRangeInto(address, options_.referer, range, plan_.total, stop, file_, report);
      if (outcome == RangeOutcome::InPlace) break;
      if (outcome == RangeOutcome::DiskFailed) return Fail(report.diskFailure);
      if (outcome == RangeOutcome::Stopped || stop.stop_requested()) return false;
      if (!sources_.MoveOnFrom(index, plan_.total, stop, report.lastStatus)) return false;
    }
    if (options_.resume) {
      FileOutcome marked = options_.resume->MarkInPlace(stage_, part, report.checksum);
      if (!marked) return Fail(marked);
    }
    bytesOnDisk_ += ExpectedLength(range, plan_.total);
    return true;
  }

  // The first local failure is what the transfer reports.
  bool Fail(const FileOutcome& failure) {
    std::lock_guard lock(failureMutex_);
    if (!diskFailure_) diskFailure_ = DiskFailure(failure);
    return false;
  }

  const TransferOptions& options_;
  TransferSink& sink_;
  StreamAddressList& sources_;
  const ChunkPlan& plan_;
  const StreamStage stage_;
  const StreamFile& file_;
  const RangeChecksums inPlace_;
  // Added by whichever thread put a range in place; the sink hears of it on the
  // transfer's thread, with each step and once every range is in.
  std::atomic<std::int64_t> bytesOnDisk_{0};
  std::mutex failureMutex_;
  std::optional<Failure> diskFailure_;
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
// place there (kept only while the file still holds them).
Result<StreamFile> OpenStreamFile(const TransferOptions& options, const StreamTarget& target,
                                  const Text& identity, const ChunkPlan& plan,
                                  RangeChecksums& inPlace) {
  ResumeManifest* resume = options.resume;
  const RangeChecksums recorded =
      resume ? resume->Recorded(target.stage, identity, plan.total) : RangeChecksums{};
  FileOutcome failure;
  std::optional<StreamFile> file =
      StreamFile::Open(target.file, plan.total, !recorded.empty(), failure);
  if (!file) return Fail(DiskFailure(failure));
  inPlace = file->KeptBytes() ? StillInPlace(*file, plan, recorded) : RangeChecksums{};
  if (resume) {
    failure = resume->BeginStream(target.stage, identity, plan.total, inPlace);
    if (!failure) return Fail(DiskFailure(failure));
  }
  return std::move(*file);
}

}  // namespace

Result<StreamParts> TransferStream(const TransferOptions& options, TransferSink& sink,
                                   const std::vector<std::string>& addresses,
                                   const Text& probeRange, const StreamTarget& target,
                                   RenewAddresses renew) {
  // Named before the probe: a renewal may replace what the caller's addresses are.
  const Text identity = StreamIdentity(addresses.empty() ? std::string() : addresses.front());
  StreamAddressList sources(options, addresses, probeRange, std::move(renew));
  const std::int64_t total = sources.ProbeFirst();
  if (options.stop.stop_requested()) return Fail(FailureKind::Stopped, "stopped");
  // No answer from a stream an earlier run began: the ranges it put in place are
  // worth more than an empty stream, so the transfer fails as the network's fault.
  if (total == 0 && options.resume && options.resume->HasRanges(target.stage))
    return Fail(FailureKind::Network, "no size for a stream begun earlier");

  const ChunkPlan plan = PlanChunks(total);
  sink.SetProgressMaximum(plan.barMaximum);
  RangeChecksums inPlace;
  Result<StreamFile> file = OpenStreamFile(options, target, identity, plan, inPlace);
  if (!file) return Fail(std::move(file).error());

  StreamRun run(options, sink, sources, plan, target.stage, *file, std::move(inPlace));
  const bool fetched = options.connections > 1 ? run.InParallel() : run.OneByOne();
  FileOutcome closed = file->Close();
  if (!fetched) {
    if (options.stop.stop_requested()) return Fail(FailureKind::Stopped, "stopped");
    if (run.DiskFailed()) return Fail(*run.DiskFailed());
    return Fail(FailureKind::Network, "a range could not be fetched");
  }
  if (!closed) return Fail(DiskFailure(closed));
  if (plan.partCount > 0) sink.TransferredBytes(run.BytesOnDisk(), total);
  return StreamParts{plan.partCount, total, file->Path()};
}

}  // namespace bv
