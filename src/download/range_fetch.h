#pragma once
// Single requests of a ranged transfer: the size probe and the fetch of one range,
// each with its checks and retries. Kept apart from the loop that orders the parts,
// so several ranges can be in flight without changing how one range is fetched.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "download/chunk_plan.h"
#include "net/text.h"

namespace bv {

// Pauses before the 1st, 2nd and 3rd repetition of a failed request.
inline constexpr std::chrono::milliseconds kRetryPauses[] = {
    std::chrono::milliseconds(200), std::chrono::milliseconds(400), std::chrono::milliseconds(800)};

// "Referer: " + referer + "\r\nRange: bytes=" + range.
Text RangeHeaders(const Text& referer, std::string_view range);

// The total size of the stream from a request for `probeRange`: the number after
// "Content-Range: bytes " + probeRange + "/" in the answer's headers, 0 when there
// is none, or when the answer is not a 206 (its body is then not read, nor one of
// more than 64 KiB). `cookies` (null: none sent) is sent and updated with what the server
// sets. Repeated after a failed exchange or a 5xx answer.
std::int64_t ProbeStreamSize(const std::string& address, const Text& referer,
                             const Text& probeRange, Text* cookies, std::stop_token stop);

// "bytes a-b/total": what a host that serves `range` of a stream of `total` bytes
// says in Content-Range (b is the last byte it sends).
Text ExpectedContentRange(const ByteRange& range, std::int64_t total);

// The body of `range` of a stream of `total` bytes, without cookies. Accepted only
// as a 206 answer whose Content-Range is ExpectedContentRange and whose body has
// exactly the expected length; any other answer is aborted as soon as its headers
// show it (never more than the expected length is held) and counts as a failed
// try. Repeated after a failed try; nullopt when every try failed or a stop was
// requested. A range with nothing left (ExpectedLength 0) sends nothing.
// `lastStatus` (when given) receives the status of the last answer (0: none).
std::optional<Bytes> FetchRange(const std::string& address, const Text& referer,
                                const ByteRange& range, std::int64_t total, std::stop_token stop,
                                int* lastStatus = nullptr);

// Waits `pause` unless a stop is requested first; false when stopped.
bool PauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop);

}  // namespace bv
