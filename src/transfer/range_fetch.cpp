#include "transfer/range_fetch.h"

#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "net/header_texts.h"

namespace bv {
namespace {

constexpr int kPartialContent = 206;
// A size probe asks for a few bytes; an answer that brings more is not read.
constexpr std::size_t kMaxProbeBody = 64 * 1024;

struct Answer {
  Bytes body;
  Text headers;  // of the last answer whose header block arrived, even an aborted one
  int status = 0;
  bool complete = false;  // the exchange ran to its end
};

bool IsInterimOrRedirect(int status) {
  return status < 200 || (status >= 300 && status < 400);
}

// How a host says it is asked too much at once: too many requests, or busy.
bool IsAskingForFewer(int status) {
  return status == 429 || status == 503;
}

// A client error that asking again cannot mend: an address past its deadline
// answers 403 as long as it is asked. A time-out (408) or a rate limit (429) may
// pass.
bool IsFinalRefusal(int status) {
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

// `accept` sees each answer's status and headers before its body (redirects are
// always followed); returning false stops the exchange there. With a `sink` the
// body goes there as it arrives and answer.body stays empty.
Answer Request(const std::string& address, const std::vector<HttpHeader>& headers, Text* cookies,
               const std::stop_token& stop, std::size_t maxBody,
               const std::function<bool(int, const Text&)>& accept,
               std::function<bool(std::string_view)> sink = {}) {
  Answer answer;
  HttpRequest request;
  request.url = address;
  request.headers = headers;
  if (cookies != nullptr) request.cookies = *cookies;
  request.abortRequested = [stop] { return stop.stop_requested(); };
  request.maxBodyBytes = maxBody;
  request.acceptAnswer = [&answer, &accept](int seenStatus, const Text& seenHeaders) {
    if (IsInterimOrRedirect(seenStatus)) return true;
    answer.status = seenStatus;
    answer.headers = seenHeaders;
    return accept(seenStatus, seenHeaders);
  };
  request.bodySink = std::move(sink);
  HttpResponse response = SendHttpRequest(request);
  if (cookies != nullptr && response.cookieJar) *cookies = std::move(*response.cookieJar);
  answer.body = std::move(response.body);
  answer.complete = response.answered();
  return answer;
}

}  // namespace

std::vector<HttpHeader> RangeHeaders(const Text& referer, std::string_view range) {
  return {{"Referer", referer}, {"Range", "bytes=" + Text(range)}};
}

Text ExpectedContentRange(const ByteRange& range, std::int64_t total) {
  const std::int64_t length = ExpectedLength(range, total);
  return "bytes " + std::to_string(range.start) + "-" + std::to_string(range.start + length - 1) +
         "/" + std::to_string(total);
}

bool PauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies: the wait ends at the pause's end or at a stop request.
  wake.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

std::optional<ByteRange> ParseProbeRange(std::string_view probeRange) {
  const std::size_t dash = probeRange.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == probeRange.size())
    return std::nullopt;
  ByteRange range;
  const char* begin = probeRange.data();
  const char* end = begin + probeRange.size();
  const auto first = std::from_chars(begin, begin + dash, range.start);
  const auto last = std::from_chars(begin + dash + 1, end, range.end);
  if (first.ec != std::errc() || first.ptr != begin + dash || last.ec != std::errc() ||
      last.ptr != end || range.start < 0 || range.end < range.start)
    return std::nullopt;
  return range;
}

ProbeAnswer ProbeStream(const std::string& address, const Text& referer, const Text& probeRange,
                        Text* cookies, std::stop_token stop, const RetryPauses& pauses) {
  const std::vector<HttpHeader> headers = RangeHeaders(referer, probeRange);
  // Only the headers count: a host that ignores the range would send the whole
  // stream, which is not read.
  const auto acceptPartial = [](int status, const Text&) { return status == kPartialContent; };
  Answer answer;
  for (std::size_t attempt = 0;; ++attempt) {
    answer = Request(address, headers, cookies, stop, kMaxProbeBody, acceptPartial);
    const bool failed = answer.status == 0 || answer.status >= 500;
    if (!failed || stop.stop_requested() || attempt == pauses.size()) break;
    if (!PauseUnlessStopped(pauses[attempt], stop)) break;
  }
  ProbeAnswer probed;
  probed.status = answer.status;
  if (answer.status != kPartialContent) return probed;
  // Header names come in any case ("content-range" from some hosts).
  const Text contentRange = ResponseHeaderValue(answer.headers, "Content-Range").value_or(Text());
  const Text expected = "bytes " + probeRange + "/";
  if (!StartsWith(contentRange, expected)) return probed;
  probed.total = ParseTotalSize(std::string_view(contentRange).substr(expected.size()));
  // The bytes count only when the whole range came: a stream shorter than the
  // range, or a body cut short, shows nothing to compare.
  const std::optional<ByteRange> range = ParseProbeRange(probeRange);
  if (answer.complete && range && range->end < probed.total &&
      static_cast<std::int64_t>(answer.body.size()) == range->end - range->start + 1)
    probed.body = std::move(answer.body);
  return probed;
}

namespace {

// Where the pieces of a range's body go.
class RangeKeeper {
 public:
  virtual ~RangeKeeper() = default;
  // A piece at `offset` in the range; false (with Failed() set) when it could not
  // be kept.
  virtual bool Keep(std::int64_t offset, std::string_view piece) = 0;
  // After each try, whatever its end: everything kept so far is in its place.
  virtual bool Settle() { return true; }
  // The first piece that could not be kept: where and why. A write that fails
  // ends the fetch, so there is never more than one worth telling.
  const std::optional<Failure>& Failed() const { return failure_; }

 protected:
  void NoteFailure(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
  }

 private:
  std::optional<Failure> failure_;
};

// Gathers the pieces of a range into writes of up to kWriteBatch bytes. libcurl
// hands a body over 16 KiB at a time whatever its receive buffer, so writing each
// piece cost 64 writes per 1 MiB range; a batch keeps that to a handful while
// holding no more than kWriteBatch per range in flight.
class BatchedFileWrites final : public RangeKeeper {
 public:
  static constexpr std::size_t kWriteBatch = 128 * 1024;

  BatchedFileWrites(const StreamFile& file, std::int64_t rangeStart)
      : file_(file), rangeStart_(rangeStart), pending_(ThreadBatch()) {
    pending_.clear();
  }

  bool Keep(std::int64_t offset, std::string_view piece) override {
    // What was gathered goes first when a new try starts again at the range's
    // first byte, or when the piece would not fit: the batch never grows.
    const bool follows = offset == pendingAt_ + static_cast<std::int64_t>(pending_.size());
    if (!pending_.empty() && (!follows || pending_.size() + piece.size() > kWriteBatch) &&
        !Settle())
      return false;
    if (pending_.empty()) {
      pendingAt_ = offset;
      // Nothing to gather: a piece as large as a batch goes straight to the file.
      if (piece.size() >= kWriteBatch) return Write(offset, piece);
    }
    pending_.append(piece);
    return pending_.size() < kWriteBatch || Settle();
  }

  bool Settle() override {
    if (pending_.empty()) return true;
    const bool written = Write(pendingAt_, pending_);
    pending_.clear();
    return written;
  }

 private:
  bool Write(std::int64_t offset, std::string_view bytes) {
    Result<void> written = file_.WriteAt(rangeStart_ + offset, bytes);
    if (written) return true;
    NoteFailure(std::move(written).error());
    return false;
  }

  const StreamFile& file_;
  const std::int64_t rangeStart_;
  // One batch per thread, kept from range to range: a fresh one for each range
  // faulted its pages in anew, which cost more than the copy into it.
  static std::string& ThreadBatch() {
    thread_local std::string batch = [] {
      std::string room;
      room.reserve(kWriteBatch);
      return room;
    }();
    return batch;
  }

  std::string& pending_;
  std::int64_t pendingAt_ = 0;  // offset in the range of pending_'s first byte
};

// Keeps nothing: only the checksum counts.
class DiscardedBytes final : public RangeKeeper {
 public:
  bool Keep(std::int64_t, std::string_view) override { return true; }
};

Unexpected Stopped() {
  return Fail(FailureKind::Stopped, "stopped");
}

// Why the last try of a range did not count, in a few words.
std::string TriesFailed(int lastStatus) {
  if (lastStatus == 0) return "no answer for the range";
  return "the host answered " + std::to_string(lastStatus) + " for the range";
}

// Fetches `range` with its checks and tries, handing each piece of an accepted
// body to `keeper` at its offset in the range.
Result<void> FetchRange(const std::string& address, const Text& referer, const ByteRange& range,
                        std::int64_t total, std::stop_token stop, const RetryPauses& pauses,
                        RangeKeeper& keeper, RangeReport& report) {
  const std::int64_t expectedLength = ExpectedLength(range, total);
  report = RangeReport{};
  // Nothing is left for a range that starts at the total (a total one byte past
  // whole MiBs); asking would only earn a 416.
  if (expectedLength <= 0) return {};
  const std::vector<HttpHeader> headers = RangeHeaders(referer, RangeText(range));
  const Text contentRange = ExpectedContentRange(range, total);
  const Text length = std::to_string(expectedLength);
  // Only the bytes asked for, from the stream the probe measured: any other status,
  // range, total or announced length is not read at all.
  const auto acceptRange = [&](int status, const Text& answerHeaders) {
    if (status != kPartialContent) return false;
    if (ResponseHeaderValue(answerHeaders, "Content-Range").value_or(Text()) != contentRange)
      return false;
    const Text announced = ResponseHeaderValue(answerHeaders, "Content-Length").value_or(Text());
    return announced.empty() || announced == length;
  };
  for (std::size_t attempt = 0;; ++attempt) {
    if (stop.stop_requested()) return Stopped();
    // Only an accepted answer's body arrives here, and never more than the range.
    std::int64_t received = 0;
    report.checksum = 0;
    const auto keepPiece = [&](std::string_view piece) {
      const bool kept = keeper.Keep(received, piece);
      received += static_cast<std::int64_t>(piece.size());
      report.checksum = ExtendChecksum(report.checksum, piece);
      return kept;
    };
    const Answer answer = Request(address, headers, nullptr, stop,
                                  static_cast<std::size_t>(expectedLength), acceptRange, keepPiece);
    report.lastStatus = answer.status;
    if (IsAskingForFewer(answer.status)) ++report.refusals;
    // A range counts as in place only once its last bytes are written; a keeper that
    // could not keep a piece says where and why.
    keeper.Settle();
    if (const std::optional<Failure>& failed = keeper.Failed()) return Fail(*failed);
    if (answer.complete && answer.status == kPartialContent && received == expectedLength)
      return {};
    if (stop.stop_requested()) return Stopped();
    if (IsFinalRefusal(answer.status) || attempt == pauses.size())
      return Fail(FailureKind::Network, TriesFailed(answer.status));
    if (!PauseUnlessStopped(pauses[attempt], stop)) return Stopped();
  }
}

}  // namespace

Result<void> FetchRangeInto(const std::string& address, const Text& referer, const ByteRange& range,
                            std::int64_t total, std::stop_token stop, const RetryPauses& pauses,
                            const StreamFile& file, RangeReport& report) {
  BatchedFileWrites writes(file, range.start);
  return FetchRange(address, referer, range, total, stop, pauses, writes, report);
}

Result<void> ChecksumOfRange(const std::string& address, const Text& referer,
                             const ByteRange& range, std::int64_t total, std::stop_token stop,
                             const RetryPauses& pauses, RangeReport& report) {
  DiscardedBytes nothing;
  return FetchRange(address, referer, range, total, stop, pauses, nothing, report);
}

}  // namespace bv
