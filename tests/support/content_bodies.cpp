#include "content_bodies.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace bv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Paces a body to `rateCap` bytes per second (0: no cap) from its first byte on:
// the next piece waits until the cap allows the bytes before it, and is small
// enough to keep the pace even.
class Pacer {
 public:
  explicit Pacer(std::int64_t rateCap) : rateCap_(rateCap) {}

  std::size_t Piece(std::size_t sent, std::size_t left) {
    std::size_t piece = std::min<std::size_t>(left, 64 * 1024);
    if (rateCap_ <= 0) return piece;
    piece = std::min<std::size_t>(piece, std::max<std::int64_t>(rateCap_ / 50, 1024));
    const Clock::time_point now = Clock::now();
    if (!begun_) begun_ = now;
    const auto due =
        *begun_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                      static_cast<double>(sent) / static_cast<double>(rateCap_)));
    if (due > now) std::this_thread::sleep_until(due);
    return piece;
  }

 private:
  std::int64_t rateCap_;
  std::optional<Clock::time_point> begun_;
};

// A chunked body: HttpServer slices a body it knows the length of by the request's
// Range header a second time, so the server hands over exactly the bytes it means
// without telling the length up front. `dropAfter` ends the connection after that
// many bytes, the way a reset mid-body looks to the client. `keepAlive` lives as
// long as the body source.
void SetRangeBody(ServerResponse& response, std::shared_ptr<const std::string> stream,
                  std::size_t offset, std::size_t length, std::optional<std::size_t> dropAfter,
                  std::int64_t rateCap, std::shared_ptr<void> keepAlive) {
  response.SetChunkedBody("application/octet-stream",
                          [stream, offset, length, dropAfter, keepAlive, pacer = Pacer(rateCap)](
                              std::size_t sent, BodySink& sink) mutable {
                            const std::size_t limit = dropAfter.value_or(length);
                            if (sent >= limit) {
                              // The request stops counting as in flight before the client can see
                              // its end, so a client's next request never overlaps it in the count.
                              keepAlive.reset();
                              if (dropAfter)
                                return false;  // abandons the connection without the last chunk
                              sink.Done();
                              return true;
                            }
                            const std::size_t piece = pacer.Piece(sent, limit - sent);
                            return sink.Write(stream->data() + offset + sent, piece);
                          });
}

// A plain range answered as a CDN answers it, with its length announced (clients
// that split a stream, such as aria2c, give up on a range of unknown length).
// HttpServer cuts the range out of the whole stream by the request's Range header
// and writes Content-Range and Content-Length itself; it does not clamp an end past
// the stream, so only ranges inside the stream come here.
void SetSlicedBody(ServerResponse& response, std::shared_ptr<const std::string> stream,
                   std::size_t first, std::size_t last, std::int64_t rateCap,
                   std::shared_ptr<void> keepAlive) {
  response.SetSizedBody(stream->size(), "application/octet-stream",
                        [stream, first, last, keepAlive, pacer = Pacer(rateCap)](
                            std::size_t offset, std::size_t length, BodySink& sink) mutable {
                          const std::size_t piece = pacer.Piece(offset - first, length);
                          if (offset + piece > last) keepAlive.reset();  // as for chunked ranges
                          return sink.Write(stream->data() + offset, piece);
                        });
}

}  // namespace

std::optional<RequestedRange> ParseRange(const std::string& value) {
  constexpr std::string_view kPrefix = "bytes=";
  if (value.rfind(kPrefix, 0) != 0) return std::nullopt;
  const std::string bounds = value.substr(kPrefix.size());
  const auto dash = bounds.find('-');
  if (dash == std::string::npos || dash == 0 || bounds.find(',') != std::string::npos)
    return std::nullopt;
  try {
    RequestedRange range;
    range.start = std::stoll(bounds.substr(0, dash));
    if (dash + 1 < bounds.size()) range.end = std::stoll(bounds.substr(dash + 1));
    return range;
  } catch (...) {
    return std::nullopt;
  }
}

void SetWholeBody(ServerResponse& response, std::shared_ptr<const std::string> stream,
                  std::int64_t rateCap, std::shared_ptr<void> keepAlive) {
  response.SetSizedBody(stream->size(), "application/octet-stream",
                        [stream, keepAlive, pacer = Pacer(rateCap)](
                            std::size_t offset, std::size_t length, BodySink& sink) mutable {
                          const std::size_t piece = pacer.Piece(offset, length);
                          if (offset + piece >= stream->size()) keepAlive.reset();  // as for ranges
                          return sink.Write(stream->data() + offset, piece);
                        });
}

void SetRefusal(ServerResponse& response, int status, std::string text) {
  response.status = status;
  response.SetChunkedBody("text/plain", [text = std::move(text)](std::size_t, BodySink& sink) {
    sink.Write(text.data(), text.size());
    sink.Done();
    return true;
  });
}

void ServeRange(ServerResponse& response, const std::shared_ptr<const std::string>& stream,
                const RequestedRange& range, std::optional<FaultKind> fault, std::int64_t cap,
                const std::shared_ptr<void>& active) {
  const auto total = static_cast<std::int64_t>(stream->size());
  if (range.start >= total) {
    response.status = 416;
    response.SetHeader("Content-Range", "bytes */" + std::to_string(total));
    return;
  }
  if (!fault && range.end.value_or(total - 1) < total) {
    response.status = 206;
    SetSlicedBody(response, stream, static_cast<std::size_t>(range.start),
                  static_cast<std::size_t>(range.end.value_or(total - 1)), cap, active);
    return;
  }
  std::int64_t start = range.start;
  std::int64_t end = std::min(range.end.value_or(total - 1), total - 1);
  if (fault == FaultKind::OtherRange) {
    // The same length, further on (or back) by a little, and honestly labelled.
    const std::int64_t shift = end + 4096 < total ? 4096 : -std::min<std::int64_t>(start, 4096);
    start += shift;
    end += shift;
  }
  const auto length = static_cast<std::size_t>(end - start + 1);
  const std::int64_t shownTotal = fault == FaultKind::ChangedTotal ? total + 1 : total;
  response.status = 206;
  response.SetHeader(fault == FaultKind::LowerCaseHeader ? "content-range" : "Content-Range",
                     "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                         std::to_string(shownTotal));
  const auto offset = static_cast<std::size_t>(start);
  if (fault == FaultKind::ShortBody)
    SetRangeBody(response, stream, offset, length / 2, std::nullopt, cap, active);
  else if (fault == FaultKind::ResetMidBody)
    SetRangeBody(response, stream, offset, length, length / 2, cap, active);
  else
    SetRangeBody(response, stream, offset, length, std::nullopt, cap, active);
}

}  // namespace bv::test
