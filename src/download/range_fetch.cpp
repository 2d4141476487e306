/*
 * Asks a server for parts of a stream over HTTP: a probe learns the total size from the
 * Content-Range header, and a fetch returns one range's bytes. Both build their headers with
 * RangeHeaders, send them through Request and wait in PauseUnlessStopped between tries. The stop
 * token reaches the running request as well as the pause, so neither has to run to its end first.
 */
#include "download/range_fetch.h"

#include <condition_variable>
#include <mutex>

#include "lookup/page_state.h"
#include "net/web_request.h"

namespace bv {
namespace {

constexpr int kPartialContent = 206;

struct Answer {
  Bytes body;
  Text headers;
  int status = 0;
};

Answer Request(const std::string& address, const Text& headerText, Text* cookies,
               const std::stop_token& stop) {
  Answer answer;
  Text headers = headerText;  // WebRequest rewrites it in place
  RequestArguments request;
  request.url = address;
  request.headers = &headers;
  request.cookies = cookies;
  request.responseHeaders = &answer.headers;
  request.statusCode = &answer.status;
  request.abortRequested = [stop] { return stop.stop_requested(); };
  answer.body = WebRequest(request);
  return answer;
}

}  // namespace

Text RangeHeaders(const Text& referer, std::string_view range) {
  return "Referer: " + referer + "\r\nRange: bytes=" + Text(range);
}

bool PauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies: the wait ends at the pause's end or at a stop request.
  wake.wait_for(lock, stop, pause, [] { return false; });
  return !stop.stop_requested();
}

std::int64_t ProbeStreamSize(const std::string& address, const Text& referer,
                             const Text& probeRange, Text* cookies, std::stop_token stop) {
  const Text headers = RangeHeaders(referer, probeRange);
  Answer answer;
  for (std::size_t attempt = 0;; ++attempt) {
    answer = Request(address, headers, cookies, stop);
    // Status 0 is what Answer starts with. A 404 counts as an answer here and is not repeated.
    const bool failed = answer.status == 0 || answer.status >= 500;
    // Checked before the pause is looked up: attempts 0 to 2 wait 200, 400 and 800 ms, and attempt
    // 3, the fourth request, ends the loop.
    if (!failed || stop.stop_requested() || attempt == std::size(kRetryPauses)) break;
    if (!PauseUnlessStopped(kRetryPauses[attempt], stop)) break;
  }
  // The answer must echo the probed range: for 0-1, "bytes 0-1/5000" leaves 5000 to parse.
  return ParseTotalSize(
      TextBetween(answer.headers, "Content-Range: bytes " + probeRange + "/", "\r\n"));
}

std::optional<Bytes> FetchRange(const std::string& address, const Text& referer,
                                const ByteRange& range, std::int64_t expectedLength,
                                std::stop_token stop) {
  // Nothing is left for a range that starts at the total (a total one byte past
  // whole chunks); asking would only earn a 416.
  if (expectedLength <= 0) return Bytes();
  const Text headers = RangeHeaders(referer, RangeText(range));
  for (std::size_t attempt = 0;; ++attempt) {
    if (stop.stop_requested()) return std::nullopt;
    Answer answer = Request(address, headers, nullptr, stop);
    // A 200 answer would carry the stream from its start, and a short body would leave a gap, so
    // both are retried, as is a 4xx.
    if (answer.status == kPartialContent &&
        answer.body.size() == static_cast<std::uint64_t>(expectedLength))
      return std::move(answer.body);
    if (attempt == std::size(kRetryPauses)) return std::nullopt;
    if (!PauseUnlessStopped(kRetryPauses[attempt], stop)) return std::nullopt;
  }
}

}  // namespace bv
