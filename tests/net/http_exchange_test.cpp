// The request and response values: headers given as pairs, the cookie jar given
// back, and a failed exchange that says why it failed.
#include "net/http_exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "raw_http_server.h"

namespace bv {
namespace {

using test::HeaderLines;
using test::RawHttpServer;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Content-Length matches the two bytes of the body, so the client knows the answer is complete
// although the server keeps the connection open.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string kUserAgentLine = "User-Agent: " + std::string(kDefaultUserAgent);

// Answers the first bytes of one connection with a plain-text HTTP line, as a
// plain HTTP server does to a TLS greeting it cannot read.
class PlainTextGreeter {
 public:
  // The socket already listens when the thread starts, so a client can connect as soon as the
  // constructor returns.
  PlainTextGreeter() : listener_(test::ListenOnLoopback(1, "plain-text greeter")) {
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread uses the listening descriptor, so it must end before the descriptor is closed. If
  // no client ever connects, the join lasts until the poll in Serve gives up after ten seconds.
  ~PlainTextGreeter() {
    thread_.join();
    close(listener_.fd);
  }
  PlainTextGreeter(const PlainTextGreeter&) = delete;
  PlainTextGreeter& operator=(const PlainTextGreeter&) = delete;

  int port() const { return listener_.port; }

 private:
  // On the listening socket, readable means that a connection waits to be accepted. A timeout and
  // a poll error both give false, which makes Serve give up.
  static bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 10000) > 0;
  }
  void Serve() {
    if (!Readable(listener_.fd)) return;
    const int fd = accept(listener_.fd, nullptr, nullptr);
    if (fd < 0) return;
    char greeting[4096];
    // The greeting is read before the answer is sent: closing a socket with unread input can reset
    // the connection, and the client might then lose the answer and report another error.
    if (Readable(fd) && read(fd, greeting, sizeof greeting) > 0) {
      const std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
      [[maybe_unused]] const ssize_t sent = write(fd, answer.data(), answer.size());
    }
    close(fd);
  }

  test::LoopbackListener listener_;
  std::thread thread_;
};

// The server lives just long enough to be given a port. Its destructor closes the listener before
// the caller uses the number, so a connection there is refused.
int ClosedPort() {
  RawHttpServer server("");
  return server.port();  // closed again when the server goes
}

TEST(HttpExchangeTest, HeaderPairsGoOutInOrderWithTheDefaultsTheyLack) {
  struct Case {
    const char* name = "";
    HttpMethod method = HttpMethod::Get;
    std::vector<HttpHeader> headers = {};
    bool addDefaultHeaders = true;
    std::vector<std::string> sent = {};  // header lines after Host; "URL" stands for the url
  };
  // The caller's pairs go first in their own order, then the missing defaults in a fixed order.
  // Names are compared without regard to case: "accept" holds back the default Accept and stays
  // right after Range. A POST gets its Content-Type after the other defaults, and Content-Length
  // is 0 because no body is set.
  const Case cases[] = {
      {.name = "no headers",
       .sent = {"Accept: */*", "Referer: URL", "Accept-Language: zh-cn", kUserAgentLine}},
      {.name = "a default given in another case keeps its spelling and place",
       .headers = {{"Range", "bytes=0-1"}, {"accept", "text/html"}},
       .sent = {"Range: bytes=0-1", "accept: text/html", "Referer: URL", "Accept-Language: zh-cn",
                kUserAgentLine}},
      {.name = "a POST is announced as a form",
       .method = HttpMethod::Post,
       .headers = {{"Referer", "r"}},
       .sent = {"Referer: r", "Accept: */*", "Accept-Language: zh-cn", kUserAgentLine,
                "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"}},
      {.name = "without defaults only the pairs go",
       .headers = {{"X-A", "1"}},
       .addDefaultHeaders = false,
       .sent = {"X-A: 1"}},
      // A line break in a value or a space in a name would write headers of the
      // text's own: such a pair is left out, the others go.
      {.name = "unsendable pairs left out",
       .headers = {{"X-Split", "a\r\nEvil: 1"}, {"Bad Name", "1"}, {"", "1"}, {"X-Ok", "1"}},
       .addDefaultHeaders = false,
       .sent = {"X-Ok: 1"}},
      {.name = "an empty value keeps the client's own header back",
       .headers = {{"Accept", ""}, {"X-A", "1"}},
       .addDefaultHeaders = false,
       .sent = {"X-A: 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case means that its list holds this one request and nothing from
    // earlier cases.
    RawHttpServer server(kOk);
    HttpRequest request;
    request.method = c.method;
    request.url = server.Url("/page");
    request.headers = c.headers;
    request.addDefaultHeaders = c.addDefaultHeaders;
    const HttpResponse response = SendHttpRequest(request);
    EXPECT_TRUE(response.answered()) << response.errorMessage;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");

    // Host is expected first even when the defaults are off. It is built here because the port
    // differs from server to server.
    std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port())};
    for (std::string line : c.sent) {
      // The default Referer is the address of the request itself, known only once the server has
      // its port, so "Referer: URL" becomes the full url ending in /page.
      if (const auto at = line.find("URL"); at != std::string::npos)
        line.replace(at, 3, request.url);
      expected.push_back(line);
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    // The whole list is compared in order, so an extra header or a line smuggled in by a value
    // fails the case as surely as a missing one.
    EXPECT_THAT(HeaderLines(server.Requests()[0]), ElementsAreArray(expected));
  }
}

TEST(HttpExchangeTest, TheJarComesBackCleanedAndMerged) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nSet-Cookie: b=2; Path=/\r\nSet-Cookie: a=3\r\nContent-Length: "
      "2\r\n\r\nok";
  struct Case {
    const char* name = "";
    std::optional<Text> cookies = std::nullopt;
    bool merge = true;
    const char* cookieLine = nullptr;  // nullptr: no Cookie header
    std::optional<Text> jarAfter = std::nullopt;
  };
  // The request carries the jar as it was before the exchange; merging happens with the answer. So
  // a=1 is sent, and afterwards the jar is "b=2; a=3; c=4" with the new a in place of the old. In
  // the last case cleaning takes off the leading "Cookie:" but leaves the space behind it, hence
  // two spaces in the sent line. Without a jar none comes back, although the answer sets cookies.
  const Case cases[] = {
      {.name = "no jar", .cookieLine = nullptr},
      {.name = "merged, the answer's first",
       .cookies = Text("a=1; c=4"),
       .cookieLine = "Cookie: a=1; c=4",
       .jarAfter = Text("b=2; a=3; c=4")},
      {.name = "not merged, only cleaned",
       .cookies = Text("Cookie: a=1"),
       .merge = false,
       .cookieLine = "Cookie:  a=1",
       .jarAfter = Text(" a=1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(answer);
    HttpRequest request;
    request.url = server.Url();
    request.cookies = c.cookies;
    request.mergeCookies = c.merge;
    request.addDefaultHeaders = false;
    const HttpResponse response = SendHttpRequest(request);
    // This field holds the pairs of the answer alone, whatever jar was given and whether or not it
    // was merged.
    EXPECT_EQ(response.cookies, "b=2; a=3");
    EXPECT_EQ(response.cookieJar, c.jarAfter);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::vector<std::string> lines = HeaderLines(server.Requests()[0]);
    // With the defaults off Host is the only other line, so Cookie must be the second and the
    // count shows that nothing else was sent.
    if (c.cookieLine != nullptr) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.cookieLine);
    } else {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}

// Each way an exchange can fail comes back as its own kind, with libcurl's words
// for it, and hands out nothing of the answer. Every address is on this machine,
// or a name under .invalid (written with its final dot, so no search domain of the
// machine's resolver turns it into a real name).
TEST(HttpExchangeTest, EachFailureSaysWhatWentWrong) {
  const std::string longAnswer =
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x');
  // An empty response makes the server read the request and then stay silent, so the exchange can
  // end only through the client's own timeout or abort.
  RawHttpServer silent("");
  RawHttpServer plain(kOk);
  RawHttpServer talkative(longAnswer);
  // The greeter answers a single connection, so only one case may use it; the RawHttpServer
  // objects accept many and are shared.
  PlainTextGreeter greeter;
  struct Case {
    const char* name = "";
    std::string url = {};
    std::function<void(HttpRequest&)> set = {};
    TransferError error = TransferError::None;
    // Network is the usual kind. Stopped is expected where a callback of the caller ended the
    // exchange, by asking for an abort or by declining the answer.
    FailureKind kind = FailureKind::Network;
  };
  const Case cases[] = {
      {.name = "closed port",
       .url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
       .error = TransferError::Connect},
      {.name = "unresolvable name",
       .url = "http://bvsave-test.invalid./",
       .error = TransferError::Dns},
      {.name = "a host that never answers",
       .url = silent.Url(),
       .set = [](HttpRequest& r) { r.timeout = std::chrono::seconds(1); },
       .error = TransferError::Timeout},
      {.name = "abort requested",
       .url = silent.Url(),
       .set = [](HttpRequest& r) { r.abortRequested = [] { return true; }; },
       .error = TransferError::Aborted,
       .kind = FailureKind::Stopped},
      {.name = "answer declined",
       .url = plain.Url(),
       .set = [](HttpRequest& r) { r.acceptAnswer = [](int, const Text&) { return false; }; },
       .error = TransferError::Aborted,
       .kind = FailureKind::Stopped},
      {.name = "body over the limit",
       .url = talkative.Url(),
       .set = [](HttpRequest& r) { r.maxBodyBytes = 10; },
       .error = TransferError::TooLarge},
      {.name = "sunk body over the limit",
       .url = talkative.Url(),
       .set =
           [](HttpRequest& r) {
             r.maxBodyBytes = 10;
             // The sink accepts everything it is given, so the error must come from the limit: 100
             // bytes are announced and 10 allowed, and a sink does not lift that bound.
             r.bodySink = [](std::string_view) { return true; };
           },
       .error = TransferError::TooLarge},
      {.name = "TLS spoken to a plain-text port",
       .url = "https://127.0.0.1:" + std::to_string(greeter.port()) + "/",
       .error = TransferError::Tls},
      {.name = "a scheme other than HTTP",
       .url = "file:///etc/hostname",
       .error = TransferError::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = c.url;
    // The pair is doubled so that cleaning can be seen: the jar must come back as a single a=1
    // after every kind of failure.
    request.cookies = Text("a=1; a=1");
    // Calling an empty std::function throws, and several cases leave it unset.
    if (c.set) c.set(request);
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = SendHttpRequest(request);
    // Well above the one second of the timeout case, yet it catches an exchange that waits on the
    // silent server without noticing its timeout or the abort.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Names are compared instead of enum values so that a mismatch prints readable words.
    EXPECT_EQ(TransferErrorName(response.error), TransferErrorName(c.error));
    EXPECT_FALSE(response.answered());
    EXPECT_FALSE(response.errorMessage.empty());
    // This holds even where a 200 head did arrive, as in the declined and oversized answers: a
    // failed exchange must not look like a partly good one.
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.headerText, "");
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.cookies, "");
    // A failed exchange still gives the jar back, cleaned.
    EXPECT_EQ(response.cookieJar, Text("a=1"));
    // The failure built from the response must carry the expected kind, and its message starts
    // with the name of the error, a colon and a space.
    const Failure failure = TransferFailure(response);
    EXPECT_EQ(FailureKindName(failure.kind), FailureKindName(c.kind));
    EXPECT_THAT(failure.message, StartsWith(std::string(TransferErrorName(c.error)) + ": "));
  }
}

}  // namespace
}  // namespace bv
