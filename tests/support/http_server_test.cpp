// The server every stand-in is built on: what a handler sees of a request and what
// its response turns into on the wire.
#include "http_server.h"

#include <gtest/gtest.h>

#include <string>

#include "http_client.h"

namespace bv::test {
namespace {

// Repeated names keep the order they were sent in, and the first one answers, as a
// site's parser reads them; header names match in any case.
TEST(HttpServerTest, RequestViewKeepsWhatWasSent) {
  HttpServer server;
  ServerRequest seen;
  server.Get(R"(/item/(\d+))", [&](const ServerRequest& request, ServerResponse& response) {
    // This runs on a server thread. HttpGet returns only after the response has arrived, so the
    // copy is finished before the checks below read it.
    seen = request;
    response.SetContent("ok", "text/plain");
  });
  ASSERT_GT(server.Start(), 0);
  const HttpResult answer =
      HttpGet("127.0.0.1", server.port(), "/item/42?a=1&b=%E4%B8%AD&a=2",
              {{"X-Twice", "first"}, {"x-twice", "second"}, {"Referer", "r"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "ok");
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/item/42");
  EXPECT_EQ(seen.target, "/item/42?a=1&b=%E4%B8%AD&a=2");
  // Entry 0 is the whole path and entry 1 the digits captured by the pattern.
  ASSERT_EQ(seen.matches.size(), 2u);
  EXPECT_EQ(seen.matches[1], "42");
  EXPECT_EQ(seen.Param("a"), "1");
  // Both values of "a" are kept even though Param answers with the first.
  EXPECT_EQ(seen.params.count("a"), 2u);
  EXPECT_EQ(seen.Param("b"), "中");
  EXPECT_FALSE(seen.HasParam("c"));
  EXPECT_EQ(seen.Param("c"), "");
  // A third spelling, unlike either one sent, still finds the first of the two values.
  EXPECT_EQ(seen.Header("x-TWICE"), "first");
  EXPECT_TRUE(seen.HasHeader("referer"));
  EXPECT_FALSE(seen.HasHeader("Cookie"));
  EXPECT_EQ(seen.Header("Cookie"), "");
  EXPECT_GT(seen.remotePort, 0);
}

// One server covers every branch of Deliver: the redirect has neither source nor content type, the
// status answer has typed content, and the others use a sized or a chunked source.
TEST(HttpServerTest, ResponsesAsTheHandlerMadeThem) {
  HttpServer server;
  server.Get("/redirect", [](const ServerRequest&, ServerResponse& response) {
    response.SetRedirect("/there");
  });
  server.Get("/status", [](const ServerRequest&, ServerResponse& response) {
    response.status = 503;
    response.SetHeader("Retry-After", "1");
    response.SetContent("busy", "text/plain");
  });
  server.Get("/sized", [](const ServerRequest&, ServerResponse& response) {
    response.SetSizedBody(10, "application/octet-stream",
                          [](std::size_t offset, std::size_t length, BodySink& sink) {
                            const std::string digits = "0123456789";
                            // For the range 2-4 the library asks for offset 2 and length 3, so
                            // this writes "234".
                            return sink.Write(digits.data() + offset, length);
                          });
  });
  server.Get("/chunked", [](const ServerRequest&, ServerResponse& response) {
    response.SetChunkedBody("text/plain", [](std::size_t offset, BodySink& sink) {
      // The offset counts the bytes already written: calls at 0 and 3 each send "abc", and the
      // call at 6 ends the body. Without Done the library would keep asking for more.
      if (offset >= 6) {
        sink.Done();
        return true;
      }
      return sink.Write("abc", 3);
    });
  });
  server.Get("/cut", [](const ServerRequest&, ServerResponse& response) {
    response.SetChunkedBody("text/plain", [](std::size_t offset, BodySink& sink) {
      // The second call comes with offset 3 and returns false, so the terminating chunk is never
      // sent.
      return offset == 0 && sink.Write("abc", 3);  // then abandons the connection
    });
  });
  ASSERT_GT(server.Start(), 0);
  // Redirects are not followed by default, which lets the test see the 302 itself.
  const auto get = [&](const std::string& target, const HeaderList& headers = {}) {
    return HttpGet("127.0.0.1", server.port(), target, headers);
  };

  const HttpResult redirect = get("/redirect");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->Header("Location"), "/there");
  const HttpResult busy = get("/status");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->Header("retry-after"), "1");
  EXPECT_EQ(busy->Header("Content-Type"), "text/plain");
  EXPECT_EQ(busy->body, "busy");
  // Range ends are inclusive, so 2-4 is three bytes of the ten.
  const HttpResult sized = get("/sized", {{"Range", "bytes=2-4"}});
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->status, 206);
  EXPECT_EQ(sized->Header("Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(sized->body, "234");
  const HttpResult chunked = get("/chunked");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(chunked->body, "abcabc");
  // The status line and "abc" did arrive, yet a chunked body without its end counts as an error,
  // not as a short answer.
  EXPECT_FALSE(get("/cut"));
  // An unregistered path still gets a complete HTTP response, so the result is true and carries
  // 404.
  const HttpResult missing = get("/nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(HttpServerTest, StopEndsServing) {
  HttpServer server;
  server.Get("/here", [](const ServerRequest&, ServerResponse& response) {
    response.SetContent("here", "text/plain");
  });
  const int port = server.Start();
  ASSERT_GT(port, 0);
  // Shows the server was answering, so the failure after Stop can be put down to stopping.
  EXPECT_EQ(HttpGet("127.0.0.1", port, "/here")->body, "here");
  server.Stop();
  // Uses the saved port number; with the listening socket closed, no answer can come.
  EXPECT_FALSE(HttpGet("127.0.0.1", port, "/here"));
  // The bind fails before a thread is started, so destroying this temporary server has nothing to
  // join.
  EXPECT_EQ(HttpServer().Start("not an address"), -1);
}

}  // namespace
}  // namespace bv::test
