#include "net/web_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "net/gzip.h"
#include "raw_http_server.h"

namespace bv {
namespace {

using test::HeaderLines;
using test::ListenOnLoopback;
using test::RawHttpServer;
using test::RequestBody;
using test::RequestLine;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string kUserAgentLine = "User-Agent: " + std::string(kDefaultUserAgent);

// cpp-httplib on an ephemeral loopback port, started once its routes are set.
class LocalServer {
 public:
  LocalServer() { server.set_keep_alive_timeout(1); }
  ~LocalServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  void Start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

// What a call hands back through its out-arguments.
struct Answer {
  Bytes body;
  Text headers;
  int status = -1;
  Text responseCookies;
};

Answer Call(RequestArguments arguments) {
  Answer answer;
  arguments.responseHeaders = &answer.headers;
  arguments.statusCode = &answer.status;
  arguments.responseCookies = &answer.responseCookies;
  answer.body = WebRequest(arguments);
  return answer;
}

RequestArguments To(const std::string& url) {
  RequestArguments arguments;
  arguments.url = url;
  return arguments;
}

RequestArguments To(const std::string& url, RequestObject& object, bool noRedirect = false) {
  RequestArguments arguments = To(url);
  arguments.requestObject = &object;
  arguments.noRedirect = noRedirect;
  return arguments;
}

int UnusedPort() {
  RawHttpServer server("");
  return server.port();  // closed again when the server goes
}

TEST(WebRequestTest, SendsHeadersAndCookiesInTheirOrderAndRewritesTheCallersTexts) {
  const std::string defaults[] = {"Accept: */*", "Referer: URL", "Accept-Language: zh-cn",
                                  kUserAgentLine};
  struct Case {
    const char* name;
    std::optional<Text> headers;
    std::optional<Text> cookies;
    std::optional<bool> mergeCookies;
    std::optional<bool> completeHeaders;
    std::vector<std::string> sent;  // header lines after Host; "URL" stands for the url
    Text headersAfter;
    Text cookiesAfter;
  };
  const Case cases[] = {
      {.name = "headers omitted",
       .headers = std::nullopt,
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = {},
       .sent = {defaults[0], defaults[1], defaults[2], defaults[3]},
       .headersAfter = "",
       .cookiesAfter = ""},
      {.name = "empty headers",
       .headers = Text(),
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = {},
       .sent = {defaults[0], defaults[1], defaults[2], defaults[3]},
       .headersAfter = "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine,
       .cookiesAfter = ""},
      {.name = "lower-case accept",
       .headers = Text("accept: text/html"),
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = {},
       .sent = {"Accept: text/html", defaults[1], defaults[2], defaults[3]},
       .headersAfter =
           "Accept: text/html\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine,
       .cookiesAfter = ""},
      {.name = "keep-alive skipped",
       .headers = Text("Connection: keep-alive\r\nx-a: 1"),
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = {},
       .sent = {"X-A: 1", defaults[0], defaults[1], defaults[2], defaults[3]},
       .headersAfter = "Connection: keep-alive\r\nX-A: 1\r\nAccept: */*\r\nReferer: URL\r\n"
                       "Accept-Language: zh-cn\r\n" +
                       kUserAgentLine,
       .cookiesAfter = ""},
      {.name = "close sent",
       .headers = Text("Connection: close\r\nreferer: r\r\nUSER-AGENT: u"),
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = {},
       .sent = {"Connection: close", "Referer: r", "USER-AGENT: u", defaults[0], defaults[2]},
       .headersAfter = "Connection: close\r\nReferer: r\r\nUSER-AGENT: u\r\nAccept: */*\r\n"
                       "Accept-Language: zh-cn",
       .cookiesAfter = ""},
      {.name = "nothing added",
       .headers = std::nullopt,
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = false,
       .sent = {},
       .headersAfter = "",
       .cookiesAfter = ""},
      {.name = "unsendable lines refused",
       .headers = Text("Bad Name: 1\r\nX-Split: a\nEvil: 1\r\nX-Ok: 1"),
       .cookies = std::nullopt,
       .mergeCookies = {},
       .completeHeaders = false,
       .sent = {"X-Ok: 1"},
       .headersAfter = "Bad Name: 1\r\nX-Split: a\nEvil: 1\r\nX-Ok: 1",
       .cookiesAfter = ""},
      {.name = "empty cookie text",
       .headers = Text(),
       .cookies = Text(),
       .mergeCookies = {},
       .completeHeaders = false,
       .sent = {},
       .headersAfter = "",
       .cookiesAfter = ""},
      {.name = "cookie text",
       .headers = Text(),
       .cookies = Text("x=1; y=2"),
       .mergeCookies = {},
       .completeHeaders = false,
       .sent = {"Cookie: x=1; y=2"},
       .headersAfter = "",
       .cookiesAfter = "x=1; y=2"},
      {.name = "cookie marker removed",
       .headers = Text(),
       .cookies = Text("Cookie: a=1"),
       .mergeCookies = false,
       .completeHeaders = false,
       .sent = {"Cookie:  a=1"},
       .headersAfter = "",
       .cookiesAfter = " a=1"},
      {.name = "cookie marker removed and merged",
       .headers = Text(),
       .cookies = Text("cookie: a=1"),
       .mergeCookies = {},
       .completeHeaders = false,
       .sent = {"Cookie:  a=1"},
       .headersAfter = "",
       .cookiesAfter = "a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(kOk);
    const std::string url = server.Url("/page");
    auto withUrl = [&](std::string text) {
      for (std::size_t at; (at = text.find("URL")) != std::string::npos;) text.replace(at, 3, url);
      return text;
    };
    Text headers = c.headers.value_or(Text());
    Text cookies = c.cookies.value_or(Text());
    RequestArguments arguments;
    arguments.url = url;
    if (c.headers) arguments.headers = &headers;
    if (c.cookies) arguments.cookies = &cookies;
    arguments.mergeCookies = c.mergeCookies;
    arguments.completeHeaders = c.completeHeaders;

    EXPECT_EQ(Call(arguments).body, "ok");

    std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port())};
    for (const auto& line : c.sent) expected.push_back(withUrl(line));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_THAT(HeaderLines(server.Requests()[0]), ElementsAreArray(expected));
    if (c.headers) {
      EXPECT_EQ(headers, withUrl(c.headersAfter));
    }
    if (c.cookies) {
      EXPECT_EQ(cookies, c.cookiesAfter);
    }
  }
}

TEST(WebRequestTest, MethodsAndBodies) {
  const Bytes bigBody(2 * 1024 * 1024, 'b');
  struct Case {
    std::optional<int> method;
    std::optional<Text> bodyText;
    std::optional<Bytes> bodyBytes;
    std::string requestLine;
    Bytes body;
    std::optional<std::string> contentType;
  };
  const Case cases[] = {
      {.method = std::nullopt,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "GET /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = 8,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "GET /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = -1,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "GET /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = 1,
       .bodyText = Text("a=1"),
       .bodyBytes = {},
       .requestLine = "POST /m HTTP/1.1",
       .body = "a=1",
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 1,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "POST /m HTTP/1.1",
       .body = "",
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 1,
       .bodyText = {},
       .bodyBytes = bigBody,
       .requestLine = "POST /m HTTP/1.1",
       .body = bigBody,
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 2,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "HEAD /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = 3,
       .bodyText = Text("ignored"),
       .bodyBytes = Bytes("\0\1", 2),
       .requestLine = "PUT /m HTTP/1.1",
       .body = Bytes("\0\1", 2),
       .contentType = std::nullopt},
      {.method = 3,
       .bodyText = Text("text"),
       .bodyBytes = Bytes(),
       .requestLine = "PUT /m HTTP/1.1",
       .body = "text",
       .contentType = std::nullopt},
      {.method = 4,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "OPTIONS /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = 5,
       .bodyText = {},
       .bodyBytes = {},
       .requestLine = "DELETE /m HTTP/1.1",
       .body = "",
       .contentType = std::nullopt},
      {.method = 0,
       .bodyText = Text("q"),
       .bodyBytes = {},
       .requestLine = "GET /m HTTP/1.1",
       .body = "q",
       .contentType = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requestLine + " method " + std::to_string(c.method.value_or(-99)));
    RawHttpServer server(kOk);
    RequestArguments arguments;
    arguments.url = server.Url("/m");
    arguments.method = c.method;
    arguments.bodyText = c.bodyText;
    arguments.bodyBytes = c.bodyBytes;
    const Answer answer = Call(arguments);
    EXPECT_EQ(answer.status, 200);

    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(RequestLine(request), c.requestLine);
    EXPECT_EQ(RequestBody(request), c.body);
    std::vector<std::string> contentTypes;
    for (const auto& line : HeaderLines(request)) {
      EXPECT_FALSE(line.starts_with("Expect")) << line;
      if (line.starts_with("Content-Type")) contentTypes.push_back(line);
    }
    std::vector<std::string> expectedTypes;
    if (c.contentType) expectedTypes.push_back("Content-Type: " + *c.contentType);
    EXPECT_EQ(contentTypes, expectedTypes);
  }
}

TEST(WebRequestTest, CollectsSetCookieLinesAndMergesThemIntoTheJar) {
  LocalServer local;
  std::vector<std::string> cookiesSeen;
  std::mutex mutex;
  local.server.Get("/set", [&](const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex);
      cookiesSeen.push_back(request.get_header_value("Cookie"));
    }
    response.set_header("Set-Cookie", "a=1; Path=/");
    response.set_header("Set-Cookie", "b=2");
    response.set_header("set-cookie", "c=3");
    response.set_content("set", "text/plain");
  });
  local.server.Get("/delete", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "b=deleted; Max-Age=0");
    response.set_content("deleted", "text/plain");
  });
  local.Start();

  struct Case {
    const char* path;
    std::optional<Text> cookies;
    std::optional<bool> mergeCookies;
    Text cookiesAfter;
    Text responseCookies;
  };
  const Case cases[] = {
      {.path = "/set",
       .cookies = std::nullopt,
       .mergeCookies = {},
       .cookiesAfter = "",
       .responseCookies = "a=1; b=2"},
      {.path = "/set",
       .cookies = Text("SESSDATA=x;"),
       .mergeCookies = {},
       .cookiesAfter = "a=1; b=2; SESSDATA=x",
       .responseCookies = "a=1; b=2; SESSDATA=x"},
      {.path = "/set",
       .cookies = Text(""),
       .mergeCookies = {},
       .cookiesAfter = "a=1; b=2",
       .responseCookies = "a=1; b=2"},
      {.path = "/set",
       .cookies = Text("a=0; z=9"),
       .mergeCookies = false,
       .cookiesAfter = "a=0; z=9",
       .responseCookies = "a=1; b=2"},
      {.path = "/delete",
       .cookies = Text("a=1; b=2"),
       .mergeCookies = {},
       .cookiesAfter = "a=1",
       .responseCookies = "a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.cookies.value_or("(omitted)"));
    Text cookies = c.cookies.value_or(Text());
    RequestArguments arguments;
    arguments.url = local.Url(c.path);
    if (c.cookies) arguments.cookies = &cookies;
    arguments.mergeCookies = c.mergeCookies;
    const Answer answer = Call(arguments);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.responseCookies, c.responseCookies);
    if (c.cookies) {
      EXPECT_EQ(cookies, c.cookiesAfter);
    }
  }
  {
    // The server's threads wrote it; the lock makes that visible here.
    const std::lock_guard lock(mutex);
    EXPECT_EQ(cookiesSeen[1], "SESSDATA=x;");
  }

  // Header names come as the server wrote them, every line ends in CR LF, and the
  // status line is left out.
  const Answer answer = Call(To(local.Url("/set")));
  EXPECT_THAT(answer.headers, HasSubstr("Set-Cookie: a=1; Path=/\r\n"));
  EXPECT_THAT(answer.headers, HasSubstr("set-cookie: c=3\r\n"));
  EXPECT_THAT(answer.headers, HasSubstr("Content-Length: 3\r\n"));
  EXPECT_THAT(answer.headers, Not(HasSubstr("HTTP/")));
  EXPECT_EQ(answer.body, "set");
  // The last request, without cookies, was recorded too (read under the lock before
  // the list goes).
  const std::lock_guard lock(mutex);
  EXPECT_EQ(cookiesSeen.back(), "");
}

TEST(WebRequestTest, FollowsRedirectsUnlessTold) {
  LocalServer local;
  local.server.Get("/from", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/to", 302);
  });
  local.server.Get("/to", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("arrived", "text/plain");
  });
  local.Start();

  const Answer followed = Call(To(local.Url("/from")));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_THAT(followed.headers, Not(HasSubstr("Location")));

  RequestArguments arguments = To(local.Url("/from"));
  arguments.noRedirect = true;
  const Answer kept = Call(arguments);
  EXPECT_EQ(kept.status, 302);
  EXPECT_THAT(kept.headers, HasSubstr("Location: /to\r\n"));
  EXPECT_NE(kept.body, "arrived");
}

Bytes GzipCompress(std::string_view content) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, content.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(WebRequestTest, ReturnsGzipBodiesAsSent) {
  std::string page;
  for (int i = 0; page.size() < 200 * 1024; ++i) page += "<p>" + std::to_string(i) + "</p>\n";
  const Bytes compressed = GzipCompress(page);
  LocalServer local;
  local.server.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content(compressed, "text/html; charset=utf-8");
  });
  local.Start();

  const Answer answer = Call(To(local.Url("/page")));
  EXPECT_EQ(answer.body, compressed);
  EXPECT_EQ(Gunzip(answer.body), page);
}

TEST(WebRequestTest, FailuresAnswerEmpty) {
  struct Case {
    const char* name;
    std::string response;  // from a server that then stops answering
    std::optional<Text> cookies;
    Text cookiesAfter;
  };
  const Case cases[] = {
      {.name = "no answer at all", .response = "", .cookies = std::nullopt, .cookiesAfter = ""},
      // Headers and part of the body arrive; nothing of them may come out.
      {.name = "body cut short",
       .response = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nSet-Cookie: s=1\r\n\r\n0",
       .cookies = Text("a=1; a=1"),
       .cookiesAfter = "a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.response, true);
    Text cookies = c.cookies.value_or(Text());
    RequestArguments arguments;
    arguments.url = server.Url();
    arguments.timeoutSeconds = 1;
    if (c.cookies) arguments.cookies = &cookies;
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = Call(arguments);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.headers, "");
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.responseCookies, c.cookiesAfter);
    EXPECT_EQ(cookies, c.cookiesAfter);
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
  }

  // A closed port; the jar still comes back cleaned.
  Text cookies = "a=1; a=1;";
  RequestArguments arguments;
  arguments.url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
  arguments.cookies = &cookies;
  const Answer refused = Call(arguments);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(refused.headers, "");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.responseCookies, "a=1");
  EXPECT_EQ(cookies, "a=1");

  // Schemes other than HTTP and HTTPS are refused, not fetched.
  EXPECT_EQ(Call(To("file:///etc/hostname")).status, 0);
  EXPECT_EQ(Call(To("file:///etc/hostname")).body, "");
}

// A body held in memory is bounded (a host must not fill the memory) and one over
// the bound is a failed exchange, never a cut body taken for a whole one.
TEST(WebRequestTest, BodiesAreBoundedAndAnOversizeAnswerFailsWhole) {
  const std::size_t over = kDefaultMaxBodyBytes + 1;
  LocalServer local;
  local.server.Get("/sized", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(std::string(std::stoul(request.get_param_value("n")), 'x'),
                         "application/octet-stream");
  });
  // Without a Content-Length: the size shows only as the bytes come.
  local.server.Get("/chunked", [](const httplib::Request& request, httplib::Response& response) {
    const std::size_t size = std::stoul(request.get_param_value("n"));
    response.set_chunked_content_provider(
        "text/html", [size, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          const std::string piece(std::min<std::size_t>(1 << 20, size - sent), 'x');
          sent += piece.size();
          sink.write(piece.data(), piece.size());
          if (sent == size) sink.done();
          return true;
        });
  });
  local.Start();
  struct Case {
    const char* name;
    std::string path;
    std::size_t size;
    std::optional<std::size_t> limit;
    bool sink;
    bool whole;  // else: no body and status 0
  };
  const Case cases[] = {
      {.name = "a page within the bound",
       .path = "/sized",
       .size = 1 << 20,
       .limit = std::nullopt,
       .sink = false,
       .whole = true},
      {.name = "exactly the bound",
       .path = "/sized",
       .size = kDefaultMaxBodyBytes,
       .limit = std::nullopt,
       .sink = false,
       .whole = true},
      {.name = "over the bound, announced",
       .path = "/sized",
       .size = over,
       .limit = std::nullopt,
       .sink = false,
       .whole = false},
      {.name = "over the bound, chunked",
       .path = "/chunked",
       .size = over,
       .limit = std::nullopt,
       .sink = false,
       .whole = false},
      {.name = "the caller's own limit",
       .path = "/sized",
       .size = over,
       .limit = kDefaultMaxBodyBytes + 2,
       .sink = false,
       .whole = true},
      {.name = "over the caller's own limit",
       .path = "/chunked",
       .size = 2000,
       .limit = 1000,
       .sink = false,
       .whole = false},
      {.name = "a sink holds nothing: no default bound",
       .path = "/chunked",
       .size = over,
       .limit = std::nullopt,
       .sink = true,
       .whole = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestArguments arguments = To(local.Url(c.path + "?n=" + std::to_string(c.size)));
    arguments.maxBodyBytes = c.limit;
    std::size_t sunk = 0;
    if (c.sink)
      arguments.bodySink = [&sunk](std::string_view piece) {
        sunk += piece.size();
        return true;
      };
    const Answer answer = Call(arguments);
    EXPECT_EQ(answer.status, c.whole ? 200 : 0);
    EXPECT_EQ(answer.body.size() + sunk, c.whole ? c.size : 0);
    EXPECT_EQ(answer.headers.empty(), !c.whole);
  }
}

TEST(WebRequestTest, AbortRequestedEndsAStalledExchange) {
  RawHttpServer server("");
  const auto start = std::chrono::steady_clock::now();
  RequestArguments arguments;
  arguments.url = server.Url();
  arguments.timeoutSeconds = -1;  // libcurl's own: no stall limit
  arguments.abortRequested = [&] {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
  };
  const Answer answer = Call(arguments);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(WebRequestTest, ConsecutiveRequestsShareOneConnection) {
  LocalServer local;
  std::mutex mutex;
  std::set<int> clientPorts;
  local.server.Get("/n", [&](const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex);
    clientPorts.insert(request.remote_port);
    response.set_content("n", "text/plain");
  });
  local.Start();

  EXPECT_EQ(Call(To(local.Url("/n"))).body, "n");
  EXPECT_EQ(Call(To(local.Url("/n"))).body, "n");
  // A thread that comes later (the next stream's transfer slot) goes on with the
  // connection an ended one kept alive.
  std::thread([&] { EXPECT_EQ(Call(To(local.Url("/n"))).body, "n"); }).join();
  const auto portsSeen = [&] {
    const std::lock_guard lock(mutex);
    return clientPorts.size();
  };
  EXPECT_EQ(portsSeen(), 1u);
  // A caller's own handle keeps a connection of its own, from call to call.
  RequestObject object;
  EXPECT_EQ(Call(To(local.Url("/n"), object)).body, "n");
  EXPECT_EQ(Call(To(local.Url("/n"), object)).body, "n");
  EXPECT_EQ(portsSeen(), 2u);

  // Calls from several threads at once each get their own answer.
  std::vector<std::thread> threads;
  std::atomic<int> answered = 0;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (Call(To(local.Url("/n"))).body == "n") ++answered;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered, 20);
  EXPECT_GE(portsSeen(), 2u);
}

// Connections are never shared between handles (libcurl does not support a
// connection cache used by transfers on several threads at once): a connection
// goes when the handle that opened it goes.
TEST(WebRequestTest, AConnectionClosesWithTheHandleThatOpenedIt) {
  const test::LoopbackListener listener = ListenOnLoopback(1, "WebRequestTest");
  std::atomic<bool> closedByClient = false;
  std::thread server([&] {
    const int connection = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    [[maybe_unused]] const ssize_t sent = ::write(connection, kOk.data(), kOk.size());
    // Kept alive by the server; only the client's going may end it.
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, 5000) == 1) closedByClient = ::read(connection, buffer, 1) == 0;
    ::close(connection);
  });
  {
    RequestObject object;
    EXPECT_EQ(Call(To("http://127.0.0.1:" + std::to_string(listener.port) + "/", object)).body,
              "ok");
  }
  server.join();
  ::close(listener.fd);
  EXPECT_TRUE(closedByClient);
}

TEST(WebRequestTest, RequestObjectTakesEachCallsOwnSettings) {
  LocalServer local;
  local.server.Get("/from", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/to", 302);
  });
  local.server.Get("/to", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("arrived", "text/plain");
  });
  local.Start();

  RequestObject object;
  EXPECT_EQ(Call(To(local.Url("/from"), object, true)).status, 302);
  const Answer second = Call(To(local.Url("/from"), object));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "arrived");
}

TEST(WebRequestTest, ProxyCredentialsGoToTheProxyOnly) {
  struct Case {
    std::optional<int> credentialTarget;
    std::vector<std::string> expected;  // Proxy-Authorization lines
  };
  const Case cases[] = {
      {std::nullopt, {"Proxy-Authorization: Basic dXNlcjpwdw=="}},
      {1, {"Proxy-Authorization: Basic dXNlcjpwdw=="}},
      {0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credentialTarget.value_or(-1));
    RawHttpServer proxy(kOk);
    RequestArguments arguments;
    // Never resolved: the request only goes as far as the local proxy.
    arguments.url = "http://bvsave.invalid/page";
    arguments.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    arguments.proxyUser = "user";
    arguments.proxyPassword = "pw";
    arguments.credentialTarget = c.credentialTarget;
    EXPECT_EQ(Call(arguments).body, "ok");

    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(proxy.Requests()[0]), "GET http://bvsave.invalid/page HTTP/1.1");
    std::vector<std::string> authorizations;
    for (const auto& line : HeaderLines(proxy.Requests()[0]))
      if (line.find("uthorization") != std::string::npos) authorizations.push_back(line);
    EXPECT_EQ(authorizations, c.expected);
  }
}

TEST(WebRequestTest, CookiesTravelOnlyOverHttpsOrToThisMachine) {
  const std::pair<const char*, bool> addresses[] = {
      {"https://www.bilibili.com/video/BV1", true},
      {"HTTPS://api.bilibili.com/x", true},
      {"http://www.bilibili.com/video/BV1", false},
      {"http://127.0.0.1:8080/a", true},
      {"http://127.1.2.3/a", true},
      {"http://localhost:1/a", true},
      {"http://[::1]:1/a", true},
      {"http://127.example.com/a", false},
      {"http://user@10.0.0.1/a", false},
      {"ftp://127.0.0.1/a", true},  // not a scheme WebRequest speaks; still this machine
      {"not a url", false},
  };
  for (const auto& [url, allowed] : addresses) EXPECT_EQ(CookiesMayGoTo(url), allowed) << url;

  // Through a proxy to a plain-http host elsewhere: no Cookie header leaves.
  RawHttpServer proxy(kOk);
  RequestArguments arguments;
  arguments.url = "http://bvsave.invalid/page";
  arguments.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  Text cookies = "SESSDATA=secret";
  arguments.cookies = &cookies;
  EXPECT_EQ(Call(arguments).body, "ok");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  for (const auto& line : HeaderLines(proxy.Requests()[0]))
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // The same request to this machine carries it.
  RawHttpServer local(kOk);
  arguments.url = "http://127.0.0.1:" + std::to_string(local.port()) + "/page";
  arguments.proxy.reset();
  EXPECT_EQ(Call(arguments).body, "ok");
  ASSERT_EQ(local.Requests().size(), 1u);
  bool sent = false;
  for (const auto& line : HeaderLines(local.Requests()[0]))
    sent |= line == "Cookie: SESSDATA=secret";
  EXPECT_TRUE(sent);
}

// A self-signed certificate for 127.0.0.1, made fresh so no key lives in the tree.
struct SelfSignedCertificate {
  SelfSignedCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

TEST(WebRequestTest, UntrustedCertificatesFail) {
  const SelfSignedCertificate certificate;
  httplib::SSLServer server(certificate.cert, certificate.key);
  std::atomic<int> served = 0;
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    ++served;
    response.set_content("secret", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const Answer answer = Call(To("https://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(served, 0);

  // The server itself works: a client that skips the check gets the page.
  httplib::SSLClient client("127.0.0.1", port);
  client.enable_server_certificate_verification(false);
  const auto result = client.Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "secret");

  server.stop();
  thread.join();
}

}  // namespace
}  // namespace bv
