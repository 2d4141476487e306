// The download suites judge the program by what this server serves, so its range
// answers must be exactly those of a real content server.
#include "content_server.h"

#include <gtest/gtest.h>

#include "http_client.h"
#include "test_media.h"

namespace bv::test {
namespace {

// The default Referer gets a request past the server's 403 for hot links. Headers passed in
// replace it, so a call that adds a Range has to name a Referer again.
HttpResult Get(const ContentServer& server, const std::string& path,
               const HeaderList& headers = {{"Referer", "http://site"}}) {
  return HttpGet("127.0.0.1", server.port(), path, headers);
}

TEST(ContentServerTest, AnswersRangesLikeACdn) {
  ContentServer server;
  const std::string stream = PatternBytes(1000);
  server.AddStream("/s", stream);
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::size_t offset, length;
    std::string contentLength;  // empty: sent chunked, without a length
  };
  // Ranges inside the stream are sent with their length. 900-1000 ends one past the last byte,
  // 999, so ServeRange cuts it to 100 bytes and sends them chunked, without a Content-Length.
  const Case cases[] = {
      {.range = "bytes=0-1",
       .status = 206,
       .contentRange = "bytes 0-1/1000",
       .offset = 0,
       .length = 2,
       .contentLength = "2"},
      {.range = "bytes=10-19",
       .status = 206,
       .contentRange = "bytes 10-19/1000",
       .offset = 10,
       .length = 10,
       .contentLength = "10"},
      {.range = "bytes=900-1000",
       .status = 206,
       .contentRange = "bytes 900-999/1000",
       .offset = 900,
       .length = 100,
       .contentLength = ""},  // end clamped
      {.range = "bytes=999-",
       .status = 206,
       .contentRange = "bytes 999-999/1000",
       .offset = 999,
       .length = 1,
       .contentLength = "1"},
      {.range = "bytes=1000-1000",
       .status = 416,
       .contentRange = "bytes */1000",
       .offset = 0,
       .length = 0,
       .contentLength = "0"},
  };
  for (const auto& c : cases) {
    const auto result = Get(server, "/s", {{"Referer", "http://site"}, {"Range", c.range}});
    ASSERT_TRUE(result) << c.range;
    EXPECT_EQ(result->status, c.status) << c.range;
    // HttpServer writes this header itself for sized ranges, while ServeRange sets it for chunked
    // ones and the 416. A count of one shows that the two don't both write it.
    EXPECT_EQ(result->HeaderCount("Content-Range"), 1u) << c.range;
    EXPECT_EQ(result->Header("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(result->Header("Content-Length"), c.contentLength) << c.range;
    EXPECT_EQ(result->body, stream.substr(c.offset, c.length)) << c.range;
  }
  const auto whole = Get(server, "/s");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, stream);
  // The empty list replaces the default headers, so no Referer is sent.
  EXPECT_EQ(Get(server, "/s", {})->status, 403);
  EXPECT_EQ(Get(server, "/missing")->status, 404);
  // Five table rows, the whole stream and the refused request without a Referer make seven. The
  // request for /missing is logged under its own path.
  EXPECT_EQ(server.RequestsTo("/s").size(), 7u);
}

TEST(ContentServerTest, InjectedFaultsHitTheMatchingRequestsOnly) {
  ContentServer server;
  const std::string stream = PatternBytes(1000, 2);
  server.AddStream("/s", stream);
  // The second value is the range start a request must match exactly and the third is how many it
  // hits. Each fault is used up by one request, so repeating that request gets the real bytes.
  server.InjectFault("/s", {FaultKind::ServiceUnavailable, 500, 1});
  server.InjectFault("/s", {FaultKind::ShortBody, 100, 1});
  server.InjectFault("/s", {FaultKind::ResetMidBody, 200, 1});
  // A range past the length of the error's own text: the status must still be
  // the fault's, not a 416 for the text.
  const HeaderList busy = {{"Referer", "r"}, {"Range", "bytes=500-509"}};
  const auto refused = Get(server, "/s", busy);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "busy");
  EXPECT_EQ(Get(server, "/s", busy)->body, stream.substr(500, 10));
  const auto shortBody = Get(server, "/s", {{"Referer", "r"}, {"Range", "bytes=100-199"}});
  EXPECT_EQ(shortBody->status, 206);
  // Half of the 100 bytes asked for arrive, but the chunked body ends properly, so the client
  // still reports success.
  EXPECT_EQ(shortBody->body, stream.substr(100, 50));
  // Here the connection drops after 50 bytes without the last chunk, so the client gets no result
  // at all.
  EXPECT_FALSE(Get(server, "/s", {{"Referer", "r"}, {"Range", "bytes=200-299"}}));
  EXPECT_EQ(Get(server, "/s", {{"Referer", "r"}, {"Range", "bytes=200-299"}})->body,
            stream.substr(200, 100));
}

TEST(ContentServerTest, RedirectsAndStalls) {
  ContentServer server;
  server.AddStream("/s", "abc");
  server.AddRedirect("/r", server.otherHostOrigin() + "/s");
  // With no range start the fault matches a plain GET too. The request for /r leaves it unused,
  // since faults are taken just for paths that have a stream.
  server.InjectFault("/s", {FaultKind::Stall, std::nullopt, 1});
  // The request needs its own thread because its answer is held until ReleaseStalls below.
  std::thread waiting([&] {
    const auto result =
        HttpGet("127.0.0.1", server.port(), "/r", {{"Referer", "r"}}, {.followRedirects = true});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "abc");
  });
  // A request counts as stalled only while it is held, so this wait has to come before the
  // release.
  ASSERT_TRUE(server.WaitForStall(std::chrono::seconds(5)));
  server.ReleaseStalls();
  waiting.join();
  const auto requests = server.Requests();
  // Requests are logged when their answer is ready, so the redirect comes first and the stalled
  // one second.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].status, 302);
  EXPECT_EQ(requests[1].host, "localhost:" + std::to_string(server.port()));
}

TEST(ContentServerTest, CountsRequestsInFlightUntilTheirBodiesAreSent) {
  ContentServer server;
  const std::string stream = PatternBytes(400000, 3);
  server.AddStream("/s", stream);
  // 400 kB at 1 MB/s: each body takes about 0.4 s.
  server.SetRateCap(1000000);
  const auto fetchRange = [&](const std::string& range) {
    const auto result = Get(server, "/s", {{"Referer", "r"}, {"Range", range}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, stream.substr(0, 400000));
  };
  // At this cap a piece is at most 20,000 bytes, so the last one starts no earlier than 380,000
  // bytes in, at 0.38 s. Two bodies in a row therefore take at least 0.76 s, above the 700 ms
  // checked.
  const auto begun = std::chrono::steady_clock::now();
  fetchRange("bytes=0-399999");
  fetchRange("bytes=0-399999");
  // The cap held each body back, and one after another never overlapped.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(700));
  // A body gives up its active count just before its last piece is written, so the client can't
  // start the next request while this one still counts.
  EXPECT_EQ(server.MaxConcurrentRequests(), 1);

  // Each body lasts long enough for the two requests to overlap.
  std::thread other([&] { fetchRange("bytes=0-399999"); });
  fetchRange("bytes=0-399999");
  other.join();
  EXPECT_EQ(server.MaxConcurrentRequests(), 2);
  // Clearing sets the maximum to the number active now, so the zero also shows that both requests
  // have ended.
  server.ClearRequests();
  EXPECT_EQ(server.MaxConcurrentRequests(), 0);

  // The whole stream is paced as well.
  const auto whole = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(server, "/s")->body, stream);
  EXPECT_GE(std::chrono::steady_clock::now() - whole, std::chrono::milliseconds(350));
}

TEST(TestMediaTest, StreamsAreRealAndLargeEnough) {
  const TestMedia& media = GeneratedTestMedia();
  EXPECT_GT(media.avcVideo.bytes.size(), 2u * 1048576);
  EXPECT_GT(media.singleFile.bytes.size(), 2u * 1048576);
  for (const MediaStream* stream : {&media.avcVideo, &media.hevcVideo, &media.audio}) {
    ASSERT_FALSE(stream->initialization.empty());
    // The initialisation segment ends right before the first fragment.
    const std::size_t end = std::stoul(stream->initialization.substr(2));
    // The range text ends with the last byte of the initialisation segment. For 0-819 the next box
    // starts at 820 with a four-byte size, so its type is at 824, which is end + 5.
    EXPECT_EQ(stream->bytes.compare(end + 5, 4, "moof"), 0);
  }
  EXPECT_EQ(media.singleFile.bytes.compare(0, 3, "FLV"), 0);
}

}  // namespace
}  // namespace bv::test
