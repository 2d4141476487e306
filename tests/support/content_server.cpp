#include "content_server.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace bv::test {
namespace {

struct RequestedRange {
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
};

// "bytes=a-b" or "bytes=a-"; a suffix range or a list is not something the
// program sends.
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

// A chunked body: cpp-httplib slices a body it knows the length of by the request's
// Range header a second time, so the server hands over exactly the bytes it means
// without telling the length up front. `dropAfter` ends the connection after that
// many bytes, the way a reset mid-body looks to the client. `keepAlive` lives as
// long as the body source.
void SetRangeBody(httplib::Response& response, std::shared_ptr<const std::string> stream,
                  std::size_t offset, std::size_t length, std::optional<std::size_t> dropAfter,
                  std::int64_t rateCap, std::shared_ptr<void> keepAlive) {
  response.set_chunked_content_provider(
      "application/octet-stream",
      [stream, offset, length, dropAfter, keepAlive, pacer = Pacer(rateCap)](
          std::size_t sent, httplib::DataSink& sink) mutable {
        const std::size_t limit = dropAfter.value_or(length);
        if (sent >= limit) {
          // The request stops counting as in flight before the client can see its
          // end, so a client's next request never overlaps it in the count.
          keepAlive.reset();
          if (dropAfter) return false;  // abandons the connection without the last chunk
          sink.done();
          return true;
        }
        const std::size_t piece = pacer.Piece(sent, limit - sent);
        return sink.write(stream->data() + offset + sent, piece);
      });
}

// The whole stream with its length announced, as a CDN answers a plain GET.
void SetWholeBody(httplib::Response& response, std::shared_ptr<const std::string> stream,
                  std::int64_t rateCap, std::shared_ptr<void> keepAlive) {
  response.set_content_provider(
      stream->size(), "application/octet-stream",
      [stream, keepAlive, pacer = Pacer(rateCap)](std::size_t offset, std::size_t length,
                                                  httplib::DataSink& sink) mutable {
        const std::size_t piece = pacer.Piece(offset, length);
        if (offset + piece >= stream->size()) keepAlive.reset();  // as for ranges
        return sink.write(stream->data() + offset, piece);
      });
}

// An error answer to a ranged request, sent chunked: cpp-httplib would answer a
// ranged request for a body of known length with its own 416 instead.
void SetRefusal(httplib::Response& response, int status, std::string text) {
  response.status = status;
  response.set_chunked_content_provider(
      "text/plain", [text = std::move(text)](std::size_t, httplib::DataSink& sink) {
        sink.write(text.data(), text.size());
        sink.done();
        return true;
      });
}

// A plain range answered as a CDN answers it, with its length announced (clients
// that split a stream, such as aria2c, give up on a range of unknown length).
// cpp-httplib cuts the range out of the whole stream by the request's Range header
// and writes Content-Range and Content-Length itself; it does not clamp an end past
// the stream, so only ranges inside the stream come here.
void SetSlicedBody(httplib::Response& response, std::shared_ptr<const std::string> stream,
                   std::size_t first, std::size_t last, std::int64_t rateCap,
                   std::shared_ptr<void> keepAlive) {
  response.set_content_provider(
      stream->size(), "application/octet-stream",
      [stream, first, last, keepAlive, pacer = Pacer(rateCap)](
          std::size_t offset, std::size_t length, httplib::DataSink& sink) mutable {
        const std::size_t piece = pacer.Piece(offset - first, length);
        if (offset + piece > last) keepAlive.reset();  // as for chunked ranges
        return sink.write(stream->data() + offset, piece);
      });
}

// A 206 for `range` of `stream` (a 416 when it starts past the end), with the
// faults that change what a range answer holds.
void ServeRange(httplib::Response& response, const std::shared_ptr<const std::string>& stream,
                const RequestedRange& range, std::optional<FaultKind> fault, std::int64_t cap,
                const std::shared_ptr<void>& active) {
  const auto total = static_cast<std::int64_t>(stream->size());
  if (range.start >= total) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(total));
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
  response.set_header(fault == FaultKind::LowerCaseHeader ? "content-range" : "Content-Range",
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

}  // namespace

std::string PatternBytes(std::int64_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

class ContentServer::ActiveRequest {
 public:
  explicit ActiveRequest(ContentServer& server) : server_(server) {
    std::lock_guard lock(server_.mutex_);
    server_.maxActive_ = std::max(server_.maxActive_, ++server_.active_);
  }
  ~ActiveRequest() {
    std::lock_guard lock(server_.mutex_);
    --server_.active_;
  }
  ActiveRequest(const ActiveRequest&) = delete;
  ActiveRequest& operator=(const ActiveRequest&) = delete;

 private:
  ContentServer& server_;
};

ContentServer::ContentServer(const std::string& host) : host_(host) {
  server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response);
  });
  // Stopping waits for idle kept-alive connections to time out; the clients keep
  // theirs open, so a short time-out keeps every test's teardown short.
  server_.set_keep_alive_timeout(1);
  // As a CDN, many requests per connection (cpp-httplib's default is five), so the
  // connection count shows what the client does.
  server_.set_keep_alive_max_count(100);
  // As a CDN, no Nagle delay: the last bytes of a chunked body would otherwise wait
  // for the acknowledgement of the ones before, one round trip per answer.
  server_.set_tcp_nodelay(true);
  // A kept-alive connection holds a thread; enough of them for every connection a
  // client may open at once.
  server_.new_task_queue = [] { return new httplib::ThreadPool(24); };
  port_ = server_.bind_to_any_port(host_);
  if (port_ <= 0) throw std::runtime_error("content server: no port on " + host_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ContentServer::~ContentServer() {
  ReleaseStalls();
  server_.stop();
  thread_.join();
}

std::string ContentServer::origin() const {
  return "http://" + host_ + ":" + std::to_string(port_);
}

std::string ContentServer::otherHostOrigin() const {
  return "http://localhost:" + std::to_string(port_);
}

void ContentServer::AddStream(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  streams_[path] = std::make_shared<const std::string>(std::move(bytes));
}

void ContentServer::AddRedirect(const std::string& path, std::string target) {
  std::lock_guard lock(mutex_);
  redirects_[path] = std::move(target);
}

void ContentServer::InjectFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path].push_back(fault);
}

void ContentServer::SetRateCap(std::int64_t bytesPerSecond) {
  rateCap_ = std::max<std::int64_t>(bytesPerSecond, 0);
}

void ContentServer::ReleaseStalls() {
  {
    std::lock_guard lock(mutex_);
    stallsReleased_ = true;
  }
  stallChanged_.notify_all();
}

void ContentServer::ExpireAt(const std::string& path, std::int64_t rangeStart,
                             std::function<void()> onExpired) {
  std::lock_guard lock(mutex_);
  expiries_[path] = {rangeStart, std::move(onExpired), false};
}

void ContentServer::ClearFaults() {
  {
    std::lock_guard lock(mutex_);
    faults_.clear();
    expiries_.clear();
    stallsReleased_ = false;
  }
  expiryAnnounced_.notify_all();
}

bool ContentServer::WaitForStall(std::chrono::milliseconds timeout, int count) {
  std::unique_lock lock(mutex_);
  return stallChanged_.wait_for(lock, timeout, [this, count] { return stalled_ >= count; });
}

std::vector<ContentRequest> ContentServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<ContentRequest> ContentServer::RequestsTo(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<ContentRequest> matching;
  for (const auto& request : requests_)
    if (request.path == path) matching.push_back(request);
  return matching;
}

int ContentServer::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clientPorts_.size());
}

int ContentServer::MaxConcurrentRequests() const {
  std::lock_guard lock(mutex_);
  return maxActive_;
}

void ContentServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  clientPorts_.clear();
  maxActive_ = active_;
}

std::optional<FaultKind> ContentServer::TakeFault(const std::string& path,
                                                  std::optional<std::int64_t> start) {
  const auto found = faults_.find(path);
  if (found == faults_.end()) return std::nullopt;
  for (Fault& fault : found->second) {
    if (fault.times <= 0) continue;
    if (fault.rangeStart && fault.rangeStart != start) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    --fault.times;
    return fault.kind;
  }
  return std::nullopt;
}

bool ContentServer::HasExpired(const std::string& path, std::optional<std::int64_t> start,
                               std::function<void()>& onExpired) {
  const auto found = expiries_.find(path);
  if (found == expiries_.end()) return false;
  Expiry& expiry = found->second;
  if (!expiry.expired && start == expiry.rangeStart) {
    expiry.expired = true;
    onExpired = std::move(expiry.onExpired);
    expiry.announced = !onExpired;
  }
  // Ranges before the one that struck count as asked before the deadline, so a
  // transfer with several ranges in flight sees the same expiry as one in order.
  return expiry.expired && (!start || *start >= expiry.rangeStart);
}

void ContentServer::Serve(const httplib::Request& request, httplib::Response& response) {
  const auto active = std::make_shared<ActiveRequest>(*this);
  ContentRequest record;
  record.path = request.path;
  record.target = request.target;
  record.host = request.get_header_value("Host");
  record.remotePort = request.remote_port;
  if (request.has_header("Range")) record.range = request.get_header_value("Range");
  if (request.has_header("Referer")) record.referer = request.get_header_value("Referer");
  if (request.has_header("Cookie")) record.cookie = request.get_header_value("Cookie");
  const std::optional<RequestedRange> range =
      record.range ? ParseRange(*record.range) : std::nullopt;
  std::optional<std::int64_t> start;
  if (range) start = range->start;

  std::shared_ptr<const std::string> stream;
  std::optional<std::string> redirect;
  std::optional<FaultKind> fault;
  std::function<void()> onExpired;
  {
    std::lock_guard lock(mutex_);
    clientPorts_.insert(request.remote_port);
    if (const auto found = redirects_.find(request.path); found != redirects_.end())
      redirect = found->second;
    if (const auto found = streams_.find(request.path); found != streams_.end())
      stream = found->second;
    if (stream && record.referer) fault = TakeFault(request.path, start);
    if (HasExpired(request.path, start, onExpired) && stream && record.referer)
      fault = FaultKind::Forbidden;
  }
  if (onExpired) {
    // Outside the lock: the callback may take its time. No 403 for the path goes
    // out before it has run, or a client could ask the site for new addresses
    // before the site has them.
    onExpired();
    std::lock_guard lock(mutex_);
    expiries_[request.path].announced = true;
    expiryAnnounced_.notify_all();
  } else if (fault == FaultKind::Forbidden) {
    std::unique_lock lock(mutex_);
    expiryAnnounced_.wait(lock, [&] {
      const auto found = expiries_.find(request.path);
      return found == expiries_.end() || found->second.announced;
    });
  }

  if (redirect) {
    response.status = 302;
    response.set_header("Location", *redirect);
  } else if (!stream) {
    response.status = 404;
  } else if (!record.referer) {
    // Content servers refuse hot links.
    response.status = 403;
  } else if (fault == FaultKind::ServiceUnavailable) {
    SetRefusal(response, 503, "busy");
  } else if (fault == FaultKind::Forbidden) {
    SetRefusal(response, 403, "expired");
  } else {
    if (fault == FaultKind::Stall) {
      std::unique_lock lock(mutex_);
      ++stalled_;
      stallChanged_.notify_all();
      stallChanged_.wait(lock, [this] { return stallsReleased_; });
      --stalled_;
    }
    const std::int64_t cap = rateCap_;
    if (!range || fault == FaultKind::WholeStream) {
      response.status = 200;
      SetWholeBody(response, stream, cap, active);
    } else {
      ServeRange(response, stream, *range, fault, cap, active);
    }
  }
  record.status = response.status;
  record.answeredAt = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(record));
}

}  // namespace bv::test
