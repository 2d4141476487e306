#include "transfer/ranged_transfer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "net/system_texts.h"
#include "progress/byte_size.h"
#include "transfer/parallel_ranges.h"
#include "transfer/range_fetch.h"
#include "transfer/range_plan.h"
#include "transfer/resume_manifest.h"
#include "transfer/stream_file.h"

namespace bv {
namespace {

// A probe's bytes tell an address's stream from another one only when there are
// enough of them: an initialisation segment may, the first two bytes of a file
// ("FL") do not.
constexpr std::int64_t kMinProbeCheck = 64;
// How much of the first range in place is asked for once more to tell.
constexpr std::int64_t kCheckWindow = 64 * 1024;

// One stream's ranges on their way into its file.
class StreamRun {
 public:
  StreamRun(const TransferOptions& options, TransferSink& sink, StreamAddressList& sources,
            const RangePlan& plan, const StreamTarget& target, Text record, Text identity,
            const StreamFile& file, Text probeRange, RangeChecksums inPlace)
      : options_(options),
        sink_(sink),
        sources_(sources),
        plan_(plan),
        stage_(target.stage),
        record_(std::move(record)),
        identity_(std::move(identity)),
        file_(file),
        probeRange_(std::move(probeRange)),
        done_(std::move(inPlace)) {
    for (const auto& [index, checksum] : done_)
      bytesOnDisk_ += ExpectedLength(RangeAt(plan_, index), plan_.total);
  }

  bool OneByOne() {
    for (std::int64_t index = 1; index <= plan_.rangeCount; ++index) {
      if (options_.stop.stop_requested()) return false;
      StartRange(index);
      if (Needed(index) && !FetchOneRange(index, options_.stop)) return false;
    }
    return true;
  }

  bool InParallel() {
    FlightControl* const flight = options_.flight;
    return FetchRangesInParallel(
        plan_.rangeCount, flight ? flight->Cap() : options_.connections, options_.stop,
        [this](std::int64_t index) { StartRange(index); },
        [this](std::int64_t index) { return Needed(index); },
        [this](std::int64_t index, std::stop_token stop) { return FetchOneRange(index, stop); },
        flight ? std::function<int()>([flight] { return flight->Target(); })
               : std::function<int()>());
  }

  // Whether `address` serves the bytes in place (see TransferStream).
  BytesVerdict SameBytes(const std::string& address, std::string_view probeBody,
                         std::stop_token stop) const {
    const RangeChecksums done = InPlace();
    if (done.empty()) return BytesVerdict::Same;
    if (ProbeDiffers(done, probeBody)) return BytesVerdict::Other;
    // The probe's bytes (an initialisation segment at best) can be the same for
    // two encodings of one video: a window of media bytes decides.
    const ByteRange first = RangeAt(plan_, done.begin()->first);
    const ByteRange window{first.start, std::min(first.start + kCheckWindow - 1, first.end)};
    RangeReport report;
    if (!ChecksumOfRange(address, options_.referer, window, plan_.total, stop, options_.retryPauses,
                         report))
      return BytesVerdict::Unknown;
    return file_.ChecksumAt(window.start, ExpectedLength(window, plan_.total)) == report.checksum
               ? BytesVerdict::Same
               : BytesVerdict::Other;
  }

  // Forgets every range in place: the stream is fetched anew from the current
  // address. Only while no range is in flight.
  Result<void> StartOver() {
    {
      std::lock_guard lock(mutex_);
      done_.clear();
    }
    bytesOnDisk_ = 0;
    startOver_ = false;
    sink_.ResetProgress();
    sink_.SetProgressMaximum(plan_.barMaximum);
    return options_.resume ? options_.resume->BeginStream(record_, identity_, plan_.total, {})
                           : Result<void>{};
  }

  bool StartOverAsked() const { return startOver_; }
  std::int64_t BytesOnDisk() const { return bytesOnDisk_; }
  RangeChecksums InPlace() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // The first local failure, once the run has ended.
  const std::optional<Failure>& DiskFailed() const { return diskFailure_; }

 private:
  // Whether the probe brought other bytes than a range in place holds at the same
  // place; false when it brought too few to tell, or none fall on such a range.
  bool ProbeDiffers(const RangeChecksums& done, std::string_view probeBody) const {
    const std::optional<ByteRange> probe = ParseProbeRange(probeRange_);
    if (!probe || static_cast<std::int64_t>(probeBody.size()) < kMinProbeCheck) return false;
    for (const auto& [index, checksum] : done) {
      const ByteRange range = RangeAt(plan_, index);
      const std::int64_t last = range.start + ExpectedLength(range, plan_.total) - 1;
      if (probe->start < range.start || probe->end > last) continue;
      const auto length = static_cast<std::int64_t>(probeBody.size());
      return file_.ChecksumAt(probe->start, length) != ExtendChecksum(0, probeBody);
    }
    return false;
  }

  bool Needed(std::int64_t index) const {
    std::lock_guard lock(mutex_);
    return !done_.contains(index);
  }

  // What the user sees before range k is fetched: the bar one further and what
  // will remain once k is in.
  void StartRange(std::int64_t index) {
    const ByteRange range = RangeAt(plan_, index);
    const Text& prefix =
        stage_ == StreamStage::Video ? Texts().downloadingVideo : Texts().downloadingAudio;
    sink_.TransferredBytes(bytesOnDisk_, plan_.total);
    sink_.StepProgress();
    sink_.SetStatus(prefix + FormatByteSize(static_cast<double>(plan_.total - range.end)));
  }

  // A range that failed all its tries goes on from the same range on the next
  // address that serves the same stream, or on renewed ones once its address
  // expired. In place once written and recorded.
  bool FetchOneRange(std::int64_t index, std::stop_token stop) {
    const ByteRange range = RangeAt(plan_, index);
    RangeReport report;
    for (;;) {
      const auto [place, address] = sources_.Current();
      const Result<void> fetched = FetchRangeInto(address, options_.referer, range, plan_.total,
                                                  stop, options_.retryPauses, file_, report);
      // A host that answered "too many" wants fewer ranges at once from now on.
      if (options_.flight && report.refusals > 0) options_.flight->Refused();
      if (fetched) {
        // In flight while the list moved on: these bytes came from the address
        // before, which the move judged without them, so they are fetched again.
        if (sources_.KeepIfStillCurrent(place, [&] {
              std::lock_guard lock(mutex_);
              done_[index] = report.checksum;
            }))
          break;
        if (startOver_) return false;
        continue;
      }
      if (fetched.error().kind == FailureKind::Disk) return Fail(fetched.error());
      if (fetched.error().kind == FailureKind::Stopped || stop.stop_requested()) return false;
      const MoveOutcome moved = sources_.MoveOnFrom(place, plan_.total, stop, report.lastStatus);
      if (moved == MoveOutcome::NoneLeft) return false;
      if (moved == MoveOutcome::StartOver) {
        // Nothing fetched so far is worth keeping; the run ends, and starts anew.
        startOver_ = true;
        return false;
      }
    }
    if (options_.resume) {
      Result<void> marked = options_.resume->MarkInPlace(record_, index, report.checksum);
      if (!marked) return Fail(marked.error());
    }
    bytesOnDisk_ += ExpectedLength(range, plan_.total);
    if (options_.flight) options_.flight->RangeDone(ExpectedLength(range, plan_.total));
    return true;
  }

  // The first local failure is what the transfer reports.
  bool Fail(const Failure& failure) {
    std::lock_guard lock(mutex_);
    if (!diskFailure_) diskFailure_ = failure;
    return false;
  }

  const TransferOptions& options_;
  TransferSink& sink_;
  StreamAddressList& sources_;
  const RangePlan& plan_;
  const StreamStage stage_;
  const Text record_;
  const Text identity_;
  const StreamFile& file_;
  const Text probeRange_;
  mutable std::mutex mutex_;
  RangeChecksums done_;  // the ranges in place, each with its checksum
  // Added by whichever thread put a range in place; the sink hears of it on the
  // transfer's thread, with each step and once every range is in.
  std::atomic<std::int64_t> bytesOnDisk_{0};
  std::atomic<bool> startOver_{false};
  std::optional<Failure> diskFailure_;
};

// Of the ranges recorded in place, those whose bytes the file still holds: a power
// loss can keep a range's record and lose its bytes.
RangeChecksums StillInPlace(const StreamFile& file, const RangePlan& plan,
                            const RangeChecksums& recorded) {
  RangeChecksums inPlace;
  for (const auto& [index, checksum] : recorded) {
    if (index < 1 || index > plan.rangeCount) continue;
    const ByteRange range = RangeAt(plan, index);
    if (file.ChecksumAt(range.start, ExpectedLength(range, plan.total)) == checksum)
      inPlace.emplace(index, checksum);
  }
  return inPlace;
}

// The stream's file, sized to `plan.total`, with the ranges an earlier run put in
// place there (kept only while the file still holds them).
Result<StreamFile> OpenStreamFile(const TransferOptions& options, const StreamTarget& target,
                                  const Text& record, const Text& identity, const RangePlan& plan,
                                  RangeChecksums& inPlace) {
  ResumeManifest* resume = options.resume;
  const RangeChecksums recorded =
      resume ? resume->Recorded(record, identity, plan.total) : RangeChecksums{};
  Result<StreamFile> file = StreamFile::Open(target.file, plan.total, !recorded.empty());
  if (!file) return file;
  inPlace = file->KeptBytes() ? StillInPlace(*file, plan, recorded) : RangeChecksums{};
  if (resume) {
    Result<void> begun = resume->BeginStream(record, identity, plan.total, inPlace);
    if (!begun) return Fail(std::move(begun).error());
  }
  return file;
}

// Before a resumed stream goes on: the ranges in place must be what the address
// serves. False when no address is left to tell.
bool CheckResumedBytes(const TransferOptions& options, StreamAddressList& sources, StreamRun& run,
                       std::int64_t total, Result<void>& recorded) {
  if (run.InPlace().empty()) return true;
  BytesVerdict verdict = sources.CheckCurrent(options.stop);
  if (verdict == BytesVerdict::Unknown) {
    const MoveOutcome moved = sources.MoveOnFrom(sources.Current().first, total, options.stop);
    if (moved == MoveOutcome::NoneLeft) return false;
    verdict = moved == MoveOutcome::Moved ? BytesVerdict::Same : BytesVerdict::Other;
  }
  if (verdict == BytesVerdict::Other) recorded = run.StartOver();
  return true;
}

// Fetches the ranges not in place, starting over as often as an address of other
// bytes asks (each time from a later address of the list, so this ends).
bool FetchRanges(const TransferOptions& options, StreamRun& run, Result<void>& recorded) {
  for (;;) {
    const bool parallel = options.flight ? options.flight->Cap() > 1 : options.connections > 1;
    const bool fetched = parallel ? run.InParallel() : run.OneByOne();
    if (fetched || !run.StartOverAsked() || options.stop.stop_requested()) return fetched;
    recorded = run.StartOver();
    if (!recorded) return false;
  }
}

}  // namespace

Result<TransferredStream> TransferStream(const TransferOptions& options, TransferSink& sink,
                                         const std::vector<std::string>& addresses,
                                         const Text& probeRange, const StreamTarget& target,
                                         RenewAddresses renew) {
  // Named before the probe: a renewal may replace what the caller's addresses are.
  const Text identity = StreamIdentity(addresses.empty() ? std::string() : addresses.front());
  const Text record = target.record.empty() ? StreamRecordName(target.stage) : target.record;
  StreamAddressList sources(options, addresses, probeRange, std::move(renew), target.expectedTotal);
  const std::int64_t total = sources.ProbeFirst();
  if (options.stop.stop_requested()) return Fail(FailureKind::Stopped, "stopped");
  // No size is no stream: an empty file would only make the media tool fail, and
  // ranges an earlier run put in place are worth more than that.
  if (total == 0) return Fail(FailureKind::Network, "no address gave the stream's size");

  const RangePlan plan = PlanRanges(total);
  sink.SetProgressMaximum(plan.barMaximum);
  RangeChecksums inPlace;
  Result<StreamFile> file = OpenStreamFile(options, target, record, identity, plan, inPlace);
  if (!file) return Fail(std::move(file).error());

  StreamRun run(options, sink, sources, plan, target, record, identity, *file, probeRange,
                std::move(inPlace));
  sources.SetSameBytesCheck(
      [&run](const std::string& address, std::string_view probeBody, std::stop_token stop) {
        return run.SameBytes(address, probeBody, stop);
      });
  Result<void> recorded;
  bool fetched = CheckResumedBytes(options, sources, run, total, recorded);
  if (fetched && recorded) fetched = FetchRanges(options, run, recorded);
  if (!fetched || !recorded) file->ReleaseAllBut(plan, run.InPlace());
  Result<void> closed = file->Close();
  if (!recorded) return Fail(std::move(recorded).error());
  if (!fetched) {
    if (options.stop.stop_requested()) return Fail(FailureKind::Stopped, "stopped");
    if (run.DiskFailed()) return Fail(*run.DiskFailed());
    return Fail(FailureKind::Network, "a range could not be fetched");
  }
  if (!closed) return Fail(std::move(closed).error());
  if (plan.rangeCount > 0) sink.TransferredBytes(run.BytesOnDisk(), total);
  return TransferredStream{plan.rangeCount, total, file->Path()};
}

}  // namespace bv
