// The header and cookie texts of an exchange: what goes out, in which order, and
// what comes back into the caller's variables.
#include "web_request_fixture.h"

namespace bv {
namespace {

using namespace webtest;  // NOLINT(google-build-using-namespace)

// Checks both results of header handling: the lines on the wire and the text written back to the
// caller. The caller's lines come first in their own order, then those defaults whose names are
// not there yet, matched without regard to case.
TEST(WebRequestTest, SendsHeadersAndCookiesInTheirOrderAndRewritesTheCallersTexts) {
  // Listed in the order in which missing ones are added. The default Referer is the requested
  // address itself.
  const std::string defaults[] = {"Accept: */*", "Referer: URL", "Accept-Language: zh-cn",
                                  kUserAgentLine};
  struct Case {
    const char* name;
    // None and empty differ: with none no pointer is passed, while an empty text is filled with
    // the defaults unless completeHeaders is false.
    std::optional<Text> headers = std::nullopt;  // none: no header text given
    std::optional<Text> cookies = std::nullopt;  // none: no cookie jar given
    std::optional<bool> mergeCookies = std::nullopt;
    std::optional<bool> completeHeaders = std::nullopt;
    std::vector<std::string> sent = {};  // header lines after Host; "URL" stands for the url
    Text headersAfter = {};
    Text cookiesAfter = {};
  };
  // Name parts get a capital first letter and are otherwise left alone: x-a becomes X-A,
  // USER-AGENT stays. A keep-alive line remains in the caller's text but is not sent. Only CR LF
  // separates lines, so a bare LF makes "X-Split" unsendable as a whole. Removing the "Cookie:"
  // marker leaves " a=1", hence two spaces on the wire; merging afterwards trims the jar to "a=1".
  const Case cases[] = {
      {.name = "headers omitted", .sent = {defaults[0], defaults[1], defaults[2], defaults[3]}},
      {.name = "empty headers",
       .headers = Text(),
       .sent = {defaults[0], defaults[1], defaults[2], defaults[3]},
       .headersAfter =
           "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine},
      {.name = "lower-case accept",
       .headers = Text("accept: text/html"),
       .sent = {"Accept: text/html", defaults[1], defaults[2], defaults[3]},
       .headersAfter =
           "Accept: text/html\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + kUserAgentLine},
      {.name = "keep-alive skipped",
       .headers = Text("Connection: keep-alive\r\nx-a: 1"),
       .sent = {"X-A: 1", defaults[0], defaults[1], defaults[2], defaults[3]},
       .headersAfter = "Connection: keep-alive\r\nX-A: 1\r\nAccept: */*\r\nReferer: URL\r\n"
                       "Accept-Language: zh-cn\r\n" +
                       kUserAgentLine},
      {.name = "close sent",
       .headers = Text("Connection: close\r\nreferer: r\r\nUSER-AGENT: u"),
       .sent = {"Connection: close", "Referer: r", "USER-AGENT: u", defaults[0], defaults[2]},
       .headersAfter = "Connection: close\r\nReferer: r\r\nUSER-AGENT: u\r\nAccept: */*\r\n"
                       "Accept-Language: zh-cn"},
      {.name = "nothing added", .completeHeaders = false},
      {.name = "unsendable lines refused",
       .headers = Text("Bad Name: 1\r\nX-Split: a\nEvil: 1\r\nX-Ok: 1"),
       .completeHeaders = false,
       .sent = {"X-Ok: 1"},
       .headersAfter = "Bad Name: 1\r\nX-Split: a\nEvil: 1\r\nX-Ok: 1"},
      {.name = "empty cookie text", .headers = Text(), .cookies = Text(), .completeHeaders = false},
      {.name = "cookie text",
       .headers = Text(),
       .cookies = Text("x=1; y=2"),
       .completeHeaders = false,
       .sent = {"Cookie: x=1; y=2"},
       .cookiesAfter = "x=1; y=2"},
      {.name = "cookie marker removed",
       .headers = Text(),
       .cookies = Text("Cookie: a=1"),
       .mergeCookies = false,
       .completeHeaders = false,
       .sent = {"Cookie:  a=1"},
       .cookiesAfter = " a=1"},
      {.name = "cookie marker removed and merged",
       .headers = Text(),
       .cookies = Text("cookie: a=1"),
       .completeHeaders = false,
       .sent = {"Cookie:  a=1"},
       .cookiesAfter = "a=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row, so its request list holds this row's request alone.
    RawHttpServer server(kOk);
    const std::string url = server.Url("/page");
    // The port is known only once the server runs, so the table carries a placeholder. The search
    // restarts from the beginning after each replacement and ends only because the address does
    // not itself contain "URL".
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
    // Both options are passed on even when unset; the rows show that unset then means merging the
    // cookies and completing the headers.
    arguments.mergeCookies = c.mergeCookies;
    arguments.completeHeaders = c.completeHeaders;

    EXPECT_EQ(Call(arguments).body, "ok");

    // Host is expected first in every row, ahead of the caller's own lines.
    std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port())};
    for (const auto& line : c.sent) expected.push_back(withUrl(line));
    ASSERT_EQ(server.Requests().size(), 1u);
    // Matches count and order as well, so a header that libcurl added by itself would fail the
    // row.
    EXPECT_THAT(HeaderLines(server.Requests()[0]), ElementsAreArray(expected));
    if (c.headers) {
      EXPECT_EQ(headers, withUrl(c.headersAfter));
    }
    if (c.cookies) {
      EXPECT_EQ(cookies, c.cookiesAfter);
    }
  }
}

// Each row makes one call and compares the jar and the collected cookies. The Cookie header is
// sent from the jar as it was before the call; the answer's cookies are merged in afterwards.
TEST(WebRequestTest, CollectsSetCookieLinesAndMergesThemIntoTheJar) {
  LocalServer local;
  std::vector<std::string> cookiesSeen;
  // Guards the list, which the server's threads fill while the test thread reads it.
  std::mutex mutex;
  local.server.Get("/set", [&](const ServerRequest& request, ServerResponse& response) {
    {
      const std::lock_guard lock(mutex);
      cookiesSeen.push_back(request.Header("Cookie"));
    }
    response.SetHeader("Set-Cookie", "a=1; Path=/");
    response.SetHeader("Set-Cookie", "b=2");
    // Same header in lower case: it shows up in the header text, but the expected cookies below do
    // not include c=3.
    response.SetHeader("set-cookie", "c=3");
    response.SetContent("set", "text/plain");
  });
  local.server.Get("/delete", [](const ServerRequest&, ServerResponse& response) {
    // Max-Age=0 asks for removal, so b must leave the jar instead of taking the value "deleted".
    response.SetHeader("Set-Cookie", "b=deleted; Max-Age=0");
    response.SetContent("deleted", "text/plain");
  });
  local.Start();

  struct Case {
    const char* path;
    std::optional<Text> cookies = std::nullopt;
    std::optional<bool> mergeCookies = std::nullopt;
    Text cookiesAfter = {};
    // With a jar and merging on, this is the merged jar; without a jar or with merging off, it is
    // just the answer's own cookies.
    Text responseCookies;
  };
  // New cookies go in front of the old ones and attributes such as Path are dropped: "SESSDATA=x;"
  // becomes "a=1; b=2; SESSDATA=x". With merging off, a=0 survives although the server sent a=1.
  const Case cases[] = {
      {.path = "/set", .responseCookies = "a=1; b=2"},
      {.path = "/set",
       .cookies = Text("SESSDATA=x;"),
       .cookiesAfter = "a=1; b=2; SESSDATA=x",
       .responseCookies = "a=1; b=2; SESSDATA=x"},
      {.path = "/set",
       .cookies = Text(""),
       .cookiesAfter = "a=1; b=2",
       .responseCookies = "a=1; b=2"},
      {.path = "/set",
       .cookies = Text("a=0; z=9"),
       .mergeCookies = false,
       .cookiesAfter = "a=0; z=9",
       .responseCookies = "a=1; b=2"},
      {.path = "/delete",
       .cookies = Text("a=1; b=2"),
       .cookiesAfter = "a=1",
       .responseCookies = "a=1"},
  };
  for (const auto& c : cases) {
    // "(omitted)" tells a row without a jar from the one with an empty jar.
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
    // Index 1 is the second row's request, so this depends on the order of the table. The trailing
    // semicolon shows that the jar is sent as given and tidied only when merged.
    EXPECT_EQ(cookiesSeen[1], "SESSDATA=x;");
  }

  // Header names come as the server wrote them, every line ends in CR LF, and the
  // status line is left out.
  const Answer answer = Call(To(local.Url("/set")));
  EXPECT_THAT(answer.headers, HasSubstr("Set-Cookie: a=1; Path=/\r\n"));
  // The lower-case spelling survives, so header names are not normalised on the way in.
  EXPECT_THAT(answer.headers, HasSubstr("set-cookie: c=3\r\n"));
  EXPECT_THAT(answer.headers, HasSubstr("Content-Length: 3\r\n"));
  EXPECT_THAT(answer.headers, Not(HasSubstr("HTTP/")));
  EXPECT_EQ(answer.body, "set");
  // The last request, without cookies, was recorded too (read under the lock before
  // the list goes).
  const std::lock_guard lock(mutex);
  EXPECT_EQ(cookiesSeen.back(), "");
}

// Unset and 1 send the user and password to the proxy, while 0 keeps them from it. The proxy
// answers the request itself, so what it records is all that was sent.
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
    // -1 stands for an unset target in the trace.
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
    // A plain-http request to a proxy names the full address in its request line, which proves
    // that the proxy setting was used.
    EXPECT_EQ(RequestLine(proxy.Requests()[0]), "GET http://bvsave.invalid/page HTTP/1.1");
    std::vector<std::string> authorizations;
    // Leaving out the first letter makes the search match both Authorization and
    // Proxy-Authorization, so credentials sent under the wrong name are caught too.
    for (const auto& line : HeaderLines(proxy.Requests()[0]))
      if (line.find("uthorization") != std::string::npos) authorizations.push_back(line);
    EXPECT_EQ(authorizations, c.expected);
  }
}

// Tests the rule first on addresses alone and then in real exchanges, where the same jar is
// withheld from one host and sent to another.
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
  // Used for both calls, with only the address and proxy changed in between, so the difference in
  // cookies comes from where the request goes.
  RequestArguments arguments;
  arguments.url = "http://bvsave.invalid/page";
  arguments.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  Text cookies = "SESSDATA=secret";
  arguments.cookies = &cookies;
  EXPECT_EQ(Call(arguments).body, "ok");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // Looks for the value in every header line, so it would be noticed under another name than
  // Cookie as well.
  for (const auto& line : HeaderLines(proxy.Requests()[0]))
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // The same request to this machine carries it.
  RawHttpServer local(kOk);
  arguments.url = "http://127.0.0.1:" + std::to_string(local.port()) + "/page";
  // Without this the request would still go to the proxy and `local` would see nothing.
  arguments.proxy.reset();
  EXPECT_EQ(Call(arguments).body, "ok");
  ASSERT_EQ(local.Requests().size(), 1u);
  bool sent = false;
  // Needs one exact match among the lines. It also shows that the jar kept its cookie through the
  // first call, which had held it back.
  for (const auto& line : HeaderLines(local.Requests()[0]))
    sent |= line == "Cookie: SESSDATA=secret";
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace bv
