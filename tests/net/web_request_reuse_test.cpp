// WebRequest keeps one client handle per thread between calls: nothing one call sets
// may reach the next call on that thread, and a call made from inside another
// call's callback must not take the handle that call is using.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fake_site.h"
#include "net/web_request.h"
#include "raw_http_server.h"

namespace bv {
namespace {

using test::ServerRequest;
using test::ServerResponse;

const std::string kPlainBody = "the plain answer";  // longer than the body limit below

class WebRequestReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.AddFile("/plain", kPlainBody);
    site_.AddHandler("/redirect", [](const ServerRequest&, ServerResponse& response) {
      response.SetRedirect("/plain", 302);
    });
  }

  RequestArguments To(const std::string& path) const {
    RequestArguments arguments;
    arguments.url = site_.origin() + path;
    return arguments;
  }

  struct Plain {
    Bytes body;
    int status = -1;
    test::RecordedRequest sent;  // the request for /plain as it went over the wire
  };

  // On a thread of its own (as a transfer slot is): `first`, if any, then a plain GET
  // of /redirect with nothing set, which must arrive at /plain as on a fresh thread.
  Plain PlainAfter(const std::optional<RequestArguments>& first) {
    Plain plain;
    std::thread([&] {
      if (first) WebRequest(*first);
      site_.ClearRequests();
      RequestArguments arguments = To("/redirect");
      arguments.statusCode = &plain.status;
      plain.body = WebRequest(arguments);
    }).join();
    const auto sent = site_.RequestsTo("/plain");
    if (sent.size() == 1) plain.sent = sent.front();
    return plain;
  }

  test::FakeSite site_;
};

TEST_F(WebRequestReuseTest, NothingOfOneCallReachesTheNextOnTheSameThread) {
  const Plain fresh = PlainAfter(std::nullopt);
  ASSERT_EQ(fresh.status, 200);
  ASSERT_EQ(fresh.body, kPlainBody);
  ASSERT_EQ(fresh.sent.method, "GET");

  test::RawHttpServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  Text cookies = "SESSDATA=secret; bili_jct=token";
  Text headers = "Range: bytes=0-99\r\nX-First: 1\r\nReferer: http://first.example/";
  struct Case {
    const char* name;
    std::function<void(RequestArguments&)> set;
  };
  const Case cases[] = {
      {"cookies, headers and a range",
       [&](RequestArguments& a) {
         a.cookies = &cookies;
         a.headers = &headers;
       }},
      {"a POST body", [](RequestArguments& a) { a.bodyText = "a=1&b=2"; }},
      {"HEAD", [](RequestArguments& a) { a.method = 2; }},
      {"DELETE", [](RequestArguments& a) { a.method = 5; }},
      {"no redirect", [](RequestArguments& a) { a.noRedirect = true; }},
      {"an abort hook", [](RequestArguments& a) { a.abortRequested = [] { return true; }; }},
      {"a refusing answer hook",
       [](RequestArguments& a) { a.acceptAnswer = [](int, const Text&) { return false; }; }},
      {"a body limit", [](RequestArguments& a) { a.maxBodyBytes = 10; }},
      {"a proxy and its credentials",
       [&](RequestArguments& a) {
         a.proxy = "127.0.0.1:" + std::to_string(proxy.port());
         a.proxyUser = "user";
         a.proxyPassword = "pw";
       }},
      {"a proxy and server credentials",
       [&](RequestArguments& a) {
         a.proxy = "127.0.0.1:" + std::to_string(proxy.port());
         a.proxyUser = "user";
         a.proxyPassword = "pw";
         a.credentialTarget = 0;
       }},
      {"a time-out of its own", [](RequestArguments& a) { a.timeoutSeconds = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestArguments first = To("/redirect");
    c.set(first);
    const Plain after = PlainAfter(first);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, kPlainBody);
    EXPECT_EQ(after.sent.method, fresh.sent.method);
    EXPECT_EQ(after.sent.target, fresh.sent.target);
    EXPECT_EQ(after.sent.headers, fresh.sent.headers);
  }
  // Only the cases that named the proxy went through it.
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST_F(WebRequestReuseTest, ACallFromInsideAnotherCallsCallbackGetsItsOwnHandle) {
  std::thread([&] {
    Bytes inner;
    int innerStatus = -1;
    int outerStatus = -1;
    RequestArguments outer = To("/redirect");
    outer.statusCode = &outerStatus;
    outer.acceptAnswer = [&](int status, const Text&) {
      if (status == 200 && innerStatus == -1) {
        RequestArguments nested = To("/plain");
        nested.statusCode = &innerStatus;
        inner = WebRequest(nested);
      }
      return true;
    };
    const Bytes outerBody = WebRequest(outer);
    EXPECT_EQ(outerStatus, 200);
    EXPECT_EQ(outerBody, kPlainBody);
    EXPECT_EQ(innerStatus, 200);
    EXPECT_EQ(inner, kPlainBody);
    // The thread's handle is free again and works as before.
    EXPECT_EQ(WebRequest(To("/plain")), kPlainBody);
  }).join();
}

}  // namespace
}  // namespace bv
