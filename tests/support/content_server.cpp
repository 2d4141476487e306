#include "content_server.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "content_bodies.h"

namespace bv::test {
std::string PatternBytes(std::int64_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

namespace {

// What the log keeps of a request as it arrived.
ContentRequest RecordOf(const ServerRequest& request) {
  ContentRequest record;
  record.path = request.path;
  record.target = request.target;
  record.host = request.Header("Host");
  record.remotePort = request.remotePort;
  if (request.HasHeader("Range")) record.range = request.Header("Range");
  if (request.HasHeader("Referer")) record.referer = request.Header("Referer");
  if (request.HasHeader("Cookie")) record.cookie = request.Header("Cookie");
  return record;
}

}  // namespace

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

// Stopping waits for idle kept-alive connections to time out; the clients keep
// theirs open, so a short time-out keeps every test's teardown short. As a CDN,
// many requests per connection (the library's default is five), so the connection
// count shows what the client does; and no Nagle delay: the last bytes of a chunked
// body would otherwise wait for the acknowledgement of the ones before, one round
// trip per answer. A kept-alive connection holds a thread; enough of them for
// every connection a client may open at once.
ContentServer::ContentServer(const std::string& host)
    : server_(HttpServerOptions{
          .keepAliveSeconds = 1, .keepAliveMaxCount = 100, .tcpNoDelay = true, .threads = 24}),
      host_(host) {
  server_.Get(".*", [this](const ServerRequest& request, ServerResponse& response) {
    Serve(request, response);
  });
  port_ = server_.Start(host_);
  if (port_ <= 0) throw std::runtime_error("content server: no port on " + host_);
}

ContentServer::~ContentServer() {
  ReleaseStalls();
  server_.Stop();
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

void ContentServer::SettleExpiry(const std::string& path, const std::function<void()>& onExpired,
                                 bool refused) {
  if (onExpired) {
    // Outside the lock: the callback may take its time. No 403 for the path goes
    // out before it has run, or a client could ask the site for new addresses
    // before the site has them.
    onExpired();
    std::lock_guard lock(mutex_);
    expiries_[path].announced = true;
    expiryAnnounced_.notify_all();
  } else if (refused) {
    std::unique_lock lock(mutex_);
    expiryAnnounced_.wait(lock, [&] {
      const auto found = expiries_.find(path);
      return found == expiries_.end() || found->second.announced;
    });
  }
}

void ContentServer::HoldStall() {
  std::unique_lock lock(mutex_);
  ++stalled_;
  stallChanged_.notify_all();
  stallChanged_.wait(lock, [this] { return stallsReleased_; });
  --stalled_;
}

void ContentServer::Serve(const ServerRequest& request, ServerResponse& response) {
  const auto active = std::make_shared<ActiveRequest>(*this);
  ContentRequest record = RecordOf(request);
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
    clientPorts_.insert(request.remotePort);
    if (const auto found = redirects_.find(request.path); found != redirects_.end())
      redirect = found->second;
    if (const auto found = streams_.find(request.path); found != streams_.end())
      stream = found->second;
    if (stream && record.referer) fault = TakeFault(request.path, start);
    if (HasExpired(request.path, start, onExpired) && stream && record.referer)
      fault = FaultKind::Forbidden;
  }
  SettleExpiry(request.path, onExpired, fault == FaultKind::Forbidden);

  if (redirect) {
    response.status = 302;
    response.SetHeader("Location", *redirect);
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
    if (fault == FaultKind::Stall) HoldStall();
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
