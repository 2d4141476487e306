/*
 * Runs a cpp-httplib server behind library-free request and response types. Adapt wraps each
 * registered handler: ViewOf copies the library's request into a ServerRequest, the handler fills
 * in a ServerResponse, and Deliver translates that back. Start binds the port, runs the accept
 * loop on its own thread and waits until it is running; Stop ends the loop and joins the thread,
 * and the destructor calls it too.
 */
#include "http_server.h"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <thread>
#include <utility>

namespace bv::test {

// Names differing only in case are equivalent keys, so "X-Twice" and "x-twice" share one run of
// the multimap and keep their insertion order.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// The first value of `name` as sent: a multimap's find may return any of its
// equal keys, lower_bound the first.
template <typename Map>
const std::string* FirstValue(const Map& map, std::string_view name) {
  const std::string key(name);
  const auto found = map.lower_bound(key);
  // lower_bound can land on the next greater key, so the name is compared once more: if it sorts
  // before the key found, it was not sent.
  if (found == map.end() || map.key_comp()(key, found->first)) return nullptr;
  return &found->second;
}

}  // namespace

// Tells a header sent with an empty value from one not sent; Header gives "" for both.
bool ServerRequest::HasHeader(std::string_view name) const {
  return FirstValue(headers, name) != nullptr;
}

std::string ServerRequest::Header(std::string_view name) const {
  const std::string* value = FirstValue(headers, name);
  return value ? *value : std::string();
}

bool ServerRequest::HasParam(std::string_view name) const {
  return FirstValue(params, name) != nullptr;
}

std::string ServerRequest::Param(std::string_view name) const {
  const std::string* value = FirstValue(params, name);
  return value ? *value : std::string();
}

// Adds to the multimap rather than replacing, so setting the same name twice sends both values.
void ServerResponse::SetHeader(const std::string& name, const std::string& value) {
  headers.emplace(name, value);
}

// If a body source is set as well, Deliver sends the source and ignores this content, whichever
// was set last.
void ServerResponse::SetContent(std::string content, const std::string& type) {
  body = std::move(content);
  contentType = type;
}

// A 307 is kept, while a 200 or 404 falls outside 300 to 399 and becomes 302.
void ServerResponse::SetRedirect(const std::string& location, int redirectStatus) {
  SetHeader("Location", location);
  status = redirectStatus >= 300 && redirectStatus < 400 ? redirectStatus : 302;
}

void ServerResponse::SetSizedBody(std::size_t length, const std::string& type,
                                  SizedBodySource sized) {
  // A new Source replaces any earlier one, so the last of SetSizedBody and SetChunkedBody wins and
  // the two functions are not both set.
  source = std::make_shared<Source>();
  source->contentType = type;
  source->length = length;
  source->sized = std::move(sized);
}

void ServerResponse::SetChunkedBody(const std::string& type, ChunkedBodySource chunked) {
  source = std::make_shared<Source>();
  source->contentType = type;
  source->chunked = std::move(chunked);
}

namespace {

// Passes a body source's writes on to the library. It holds only a reference to the library's
// sink, so it must not outlive the provider call it is created in.
class LibrarySink final : public BodySink {
 public:
  explicit LibrarySink(httplib::DataSink& sink) : sink_(sink) {}
  bool Write(const char* data, std::size_t size) override { return sink_.write(data, size); }
  void Done() override { sink_.done(); }

 private:
  httplib::DataSink& sink_;
};

ServerRequest ViewOf(const httplib::Request& request) {
  ServerRequest view;
  view.method = request.method;
  view.path = request.path;
  view.target = request.target;
  view.body = request.body;
  for (const auto& match : request.matches) view.matches.push_back(match.str());
  view.headers.insert(request.headers.begin(), request.headers.end());
  view.params.insert(request.params.begin(), request.params.end());
  view.remotePort = request.remote_port;
  return view;
}

// Hands what the handler filled in to the library. The body source is shared with
// the library's copy, so whatever it holds lives until the body has been sent.
void Deliver(ServerResponse& ours, httplib::Response& response) {
  response.status = ours.status;
  for (const auto& [name, value] : ours.headers) response.set_header(name, value);
  // The sized source is tried first, then the chunked one, then typed content, then a bare body.
  // The lambdas capture the shared pointer by value because Adapt's ServerResponse is gone by the
  // time the library asks for the bytes.
  if (const auto source = ours.source; source && source->sized) {
    response.set_content_provider(
        source->length, source->contentType,
        [source](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          LibrarySink ours(sink);
          return source->sized(offset, length, ours);
        });
  } else if (source && source->chunked) {
    response.set_chunked_content_provider(source->contentType,
                                          [source](std::size_t offset, httplib::DataSink& sink) {
                                            LibrarySink ours(sink);
                                            return source->chunked(offset, ours);
                                          });
  } else if (!ours.contentType.empty()) {
    response.set_content(ours.body, ours.contentType);
  } else {
    // With no content type given, the bytes are stored directly and no Content-Type is added here.
    response.body = std::move(ours.body);
  }
}

// Each request gets its own ServerResponse, but the one stored handler can run on several pool
// threads at once, so state it captures may need locking.
httplib::Server::Handler Adapt(ServerHandler handler) {
  return
      [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        ServerResponse ours;
        handler(ViewOf(request), ours);
        Deliver(ours, response);
      };
}

std::unique_ptr<httplib::Server> MakeServer(const HttpServerOptions& options) {
  // HTTPS needs both pointers; with either one null the server speaks plain HTTP.
  if (options.certificate && options.privateKey)
    return std::make_unique<httplib::SSLServer>(options.certificate, options.privateKey);
  return std::make_unique<httplib::Server>();
}

}  // namespace

struct HttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
};

HttpServer::HttpServer(const HttpServerOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->server = MakeServer(options);
  httplib::Server& server = *impl_->server;
  server.set_keep_alive_timeout(options.keepAliveSeconds);
  server.set_keep_alive_max_count(static_cast<std::size_t>(options.keepAliveMaxCount));
  server.set_tcp_nodelay(options.tcpNoDelay);
  if (options.threads > 0) {
    const auto threads = static_cast<std::size_t>(options.threads);
    // The library calls this factory when it starts listening and takes ownership of the raw
    // pointer returned.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
}

// Destroying a thread that is still joinable would terminate the process, so the loop is ended and
// joined first.
HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::Get(const std::string& pattern, ServerHandler handler) {
  impl_->server->Get(pattern, Adapt(std::move(handler)));
}

void HttpServer::Post(const std::string& pattern, ServerHandler handler) {
  impl_->server->Post(pattern, Adapt(std::move(handler)));
}

int HttpServer::Start(const std::string& host) {
  httplib::Server& server = *impl_->server;
  // Binding happens on the caller's thread, so a failure is known here before any thread exists,
  // and port_ stays -1.
  const int port = server.bind_to_any_port(host);
  if (port <= 0) return -1;
  port_ = port;
  // The captured reference stays valid because the server lives on the heap in impl_ and Stop
  // joins this thread before impl_ is destroyed.
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // stop() only works once the loop runs; the socket already accepts connections.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void HttpServer::Stop() {
  // Nothing to join means never started, failed to start or already stopped, so repeated calls do
  // nothing.
  if (!impl_->thread.joinable()) return;
  // stop() makes listen_after_bind return; joining before it would wait forever.
  impl_->server->stop();
  impl_->thread.join();
}

std::string DecodeUrlPath(const std::string& text) {
  // The false turns off reading "+" as a space: "a+b%20c" becomes "a+b c".
  return httplib::detail::decode_url(text, false);
}

}  // namespace bv::test
