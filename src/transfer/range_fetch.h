#pragma once
// Single requests of a ranged transfer: the size probe and the fetch of one range
// into its place in the stream's file, each with its checks and retries. Kept apart from the loop
// that orders the ranges, so several ranges can be in flight without changing how one range is
// fetched.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/http_exchange.h"
#include "net/retry_pauses.h"
#include "net/text.h"
#include "transfer/range_plan.h"
#include "transfer/stream_file.h"

namespace bv {

// Referer = referer, then Range = "bytes=" + range.
std::vector<HttpHeader> RangeHeaders(const Text& referer, std::string_view range);

// What a size probe learnt: the stream's total (0: none), the status of the last
// answer (0: none), and the bytes of the probe range as the answer brought them
// (empty unless every byte of the range came).
struct ProbeAnswer {
  std::int64_t total = 0;
  int status = 0;
  Bytes body;
};

// The total size of the stream from a request for `probeRange`: the number after
// "bytes " + probeRange + "/" in the answer's Content-Range (named in any case), 0 when there
// is none, or when the answer is not a 206 (its body is then not read, nor one of
// more than 64 KiB); with the answer's status (0: none) and the probe range's bytes, so
// what an address serves there can be set against what another one served. `cookies`
// (null: none sent) is sent and updated with what the server sets. Repeated after a
// failed exchange or a 5xx answer, after each of `pauses`.
ProbeAnswer ProbeStream(const std::string& address, const Text& referer, const Text& probeRange,
                        Text* cookies, std::stop_token stop, const RetryPauses& pauses);

// The first and last byte of a probe range "a-b"; nullopt when it is not one.
std::optional<ByteRange> ParseProbeRange(std::string_view probeRange);

// "bytes a-b/total": what a host that serves `range` of a stream of `total` bytes
// says in Content-Range (b is the last byte it sends).
Text ExpectedContentRange(const ByteRange& range, std::int64_t total);

// Fetches `range` of a stream of `total` bytes, without cookies, writing its body
// into `file` at the range's offset as it arrives. An answer counts only as a 206
// whose Content-Range is ExpectedContentRange and whose body has exactly the
// expected length: any other status, range, total or announced length is aborted
// in its headers, before a byte is written, and a body longer than the range is
// cut off. Such an answer is a failed try; the next try overwrites whatever part
// of the range the failed one wrote. A failed write, or a client error that asking
// again cannot mend (a 4xx but 408 and 429, such as the 403 of an expired
// address), ends the fetch at once, so the caller can move on to another address
// without the pauses. Each repetition follows one of `pauses`, in order; none is
// left after the last. A range with nothing left (ExpectedLength 0) sends nothing.
// A value once every byte of the range is written at its offset and checked; else
// a Failure whose kind says what ended the fetch: Network (every try failed, on the
// network or in the host's answers), Stopped (a stop was requested) or Disk (a write
// failed; its path and errno say where and why).
struct RangeReport {
  int lastStatus = 0;          // of the last answer (0: none)
  int refusals = 0;            // answers that asked for fewer requests (429, 503)
  std::uint32_t checksum = 0;  // once in place: ExtendChecksum of the range's bytes
};
Result<void> FetchRangeInto(const std::string& address, const Text& referer, const ByteRange& range,
                            std::int64_t total, std::stop_token stop, const RetryPauses& pauses,
                            const StreamFile& file, RangeReport& report);

// The same fetch, with the same checks and tries, that keeps nothing but the
// checksum of the range's bytes (report.checksum): what an address serves there,
// to set against what is in place, without touching the stream's file.
Result<void> ChecksumOfRange(const std::string& address, const Text& referer,
                             const ByteRange& range, std::int64_t total, std::stop_token stop,
                             const RetryPauses& pauses, RangeReport& report);

// Waits `pause` unless a stop is requested first; false when stopped.
bool PauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop);

}  // namespace bv
