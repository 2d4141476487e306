// The exchange itself: methods and bodies, redirects, raw bodies, bounds, failures.
#include "http_client.h"
#include "web_request_fixture.h"

namespace bv {
namespace {

using namespace webtest;  // NOLINT(google-build-using-namespace)

// Each row gets a RawHttpServer of its own, so the request line, body and Content-Type are checked
// as they went over the wire. Numbers 1 to 5 pick POST, HEAD, PUT, OPTIONS and DELETE; 0, 8, -1
// and no number at all go out as GET.
TEST(WebRequestTest, MethodsAndBodies) {
  // Big enough that libcurl by default adds Expect: 100-continue and holds the body back for a
  // reply; the header loop below checks that no such line is sent.
  const Bytes bigBody(2 * 1024 * 1024, 'b');
  struct Case {
    std::optional<int> method = std::nullopt;
    std::optional<Text> bodyText = std::nullopt;
    std::optional<Bytes> bodyBytes = std::nullopt;
    std::string requestLine;
    Bytes body = {};
    // None means that no Content-Type line may go out, not that the header is left unchecked.
    std::optional<std::string> contentType = std::nullopt;
  };
  // bodyBytes wins over bodyText when it has content: the first PUT sends its two bytes and not
  // "ignored", while the second has empty bytes and falls back to "text". POST carries the form
  // type even without a body; PUT and a GET with a body carry none.
  const Case cases[] = {
      {.requestLine = "GET /m HTTP/1.1"},
      {.method = 8, .requestLine = "GET /m HTTP/1.1"},
      {.method = -1, .requestLine = "GET /m HTTP/1.1"},
      {.method = 1,
       .bodyText = Text("a=1"),
       .requestLine = "POST /m HTTP/1.1",
       .body = "a=1",
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 1,
       .requestLine = "POST /m HTTP/1.1",
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 1,
       .bodyBytes = bigBody,
       .requestLine = "POST /m HTTP/1.1",
       .body = bigBody,
       .contentType = "application/x-www-form-urlencoded"},
      {.method = 2, .requestLine = "HEAD /m HTTP/1.1"},
      {.method = 3,
       .bodyText = Text("ignored"),
       .bodyBytes = Bytes("\0\1", 2),
       .requestLine = "PUT /m HTTP/1.1",
       .body = Bytes("\0\1", 2)},
      {.method = 3,
       .bodyText = Text("text"),
       .bodyBytes = Bytes(),
       .requestLine = "PUT /m HTTP/1.1",
       .body = "text"},
      {.method = 4, .requestLine = "OPTIONS /m HTTP/1.1"},
      {.method = 5, .requestLine = "DELETE /m HTTP/1.1"},
      {.method = 0, .bodyText = Text("q"), .requestLine = "GET /m HTTP/1.1", .body = "q"},
  };
  for (const auto& c : cases) {
    // -99 marks a row without a method, because -1 is itself one of the tested numbers.
    SCOPED_TRACE(c.requestLine + " method " + std::to_string(c.method.value_or(-99)));
    RawHttpServer server(kOk);
    RequestArguments arguments;
    arguments.url = server.Url("/m");
    arguments.method = c.method;
    arguments.bodyText = c.bodyText;
    arguments.bodyBytes = c.bodyBytes;
    const Answer answer = Call(arguments);
    EXPECT_EQ(answer.status, 200);

    // Fatal on a mismatch, because the next line indexes the list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(RequestLine(request), c.requestLine);
    EXPECT_EQ(RequestBody(request), c.body);
    // Whole lists are compared, so a duplicate Content-Type fails just as a missing or unwanted
    // one does.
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

// The same address is fetched twice, and only noRedirect differs, so the change from 200 to 302
// comes from that flag alone.
TEST(WebRequestTest, FollowsRedirectsUnlessTold) {
  LocalServer local;
  ServeRedirect(local);
  local.Start();

  const Answer followed = Call(To(local.Url("/from")));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  // The 302 carried a Location line, so its absence shows that the header text holds the final
  // answer's headers and not those of every hop.
  EXPECT_THAT(followed.headers, Not(HasSubstr("Location")));

  RequestArguments arguments = To(local.Url("/from"));
  arguments.noRedirect = true;
  const Answer kept = Call(arguments);
  EXPECT_EQ(kept.status, 302);
  EXPECT_THAT(kept.headers, HasSubstr("Location: /to\r\n"));
  // The 302's own body is not pinned; it only must not be the target's.
  EXPECT_NE(kept.body, "arrived");
}

// Compresses in a single deflate call. That works because the output buffer is sized for the worst
// case up front, so Z_FINISH can run to the end without a refill loop.
Bytes GzipCompress(std::string_view content) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the settings chosen above, so it has to follow deflateInit2.
  Bytes out(deflateBound(&stream, content.size()) + 64, '\0');
  // zlib declares its input pointer non-const but only reads through it, hence the const_cast.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the worst-case buffer down to the bytes really written; the zero padding would otherwise
  // count as part of the body.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// WebRequest must hand over a gzip body undecoded even though the answer is marked
// Content-Encoding: gzip; unpacking is left to the caller, through Gunzip.
TEST(WebRequestTest, ReturnsGzipBodiesAsSent) {
  std::string page;
  for (int i = 0; page.size() < 200 * 1024; ++i) page += "<p>" + std::to_string(i) + "</p>\n";
  const Bytes compressed = GzipCompress(page);
  // Declared after the compressed bytes that its handler refers to, and therefore destroyed before
  // them.
  LocalServer local;
  local.server.Get("/page", [&](const ServerRequest&, ServerResponse& response) {
    response.SetHeader("Content-Encoding", "gzip");
    response.SetContent(compressed, "text/html; charset=utf-8");
  });
  local.Start();

  const Answer answer = Call(To(local.Url("/page")));
  EXPECT_EQ(answer.body, compressed);
  EXPECT_EQ(Gunzip(answer.body), page);
}

// A failed exchange reports status 0 with no body and no headers, even if part of an answer had
// arrived. The cookie jar is the exception: it comes back tidied, but without cookies from the
// failed answer.
TEST(WebRequestTest, FailuresAnswerEmpty) {
  struct Case {
    const char* name;
    std::string response;  // from a server that then stops answering
    std::optional<Text> cookies = std::nullopt;
    Text cookiesAfter = {};
  };
  // The second row promises 100 bytes and delivers one, then stalls. Its jar goes from "a=1; a=1"
  // to "a=1": the repeat is dropped and the s=1 from Set-Cookie is not taken in.
  const Case cases[] = {
      {.name = "no answer at all", .response = ""},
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
    // Answer starts with status -1, so 0 shows that the call wrote the value itself.
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.responseCookies, c.cookiesAfter);
    EXPECT_EQ(cookies, c.cookiesAfter);
    // The lower bound shows that the call really waited for the one-second time-out instead of
    // failing at once; 900 ms leaves some slack for the clock. The upper bound is wide so that a
    // busy machine does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
  }

  // A closed port; the jar still comes back cleaned.
  Text cookies = "a=1; a=1;";
  // Nothing listens on this port any more, so the exchange fails before any answer. The jar loses
  // both the repeated cookie and the trailing semicolon, and responseCookies gets the same text.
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
  // The smallest size the default bound must refuse.
  const std::size_t over = kDefaultMaxBodyBytes + 1;
  LocalServer local;
  local.server.Get("/sized", [](const ServerRequest& request, ServerResponse& response) {
    response.SetContent(std::string(std::stoul(request.Param("n")), 'x'),
                        "application/octet-stream");
  });
  // Without a Content-Length: the size shows only as the bytes come.
  local.server.Get("/chunked", [](const ServerRequest& request, ServerResponse& response) {
    // The size is captured by value, because the body is produced by a callback that has its own
    // running count in `sent`.
    const std::size_t size = std::stoul(request.Param("n"));
    response.SetChunkedBody(
        "text/html", [size, sent = std::size_t{0}](std::size_t, BodySink& sink) mutable {
          // Pieces are at most 1 MiB and the last one is whatever remains: a size of 2000 goes out
          // as one piece of 2000 bytes.
          const std::string piece(std::min<std::size_t>(1 << 20, size - sent), 'x');
          sent += piece.size();
          sink.Write(piece.data(), piece.size());
          // Marks the end of the body only once every byte has been handed over, so a refusal on
          // the client's side is due to the size and not to a body ended early.
          if (sent == size) sink.Done();
          return true;
        });
  });
  local.Start();
  struct Case {
    const char* name;
    std::string path;
    std::size_t size;
    std::optional<std::size_t> limit = std::nullopt;  // none: the default bound
    bool sink = false;
    bool whole;  // else: no body and status 0
  };
  // A caller's limit replaces the default and may also raise it: one byte over the default passes
  // with a limit of two over, while 2000 bytes fail against 1000. With a sink and no limit, the
  // size that failed above goes through.
  const Case cases[] = {
      {.name = "a page within the bound", .path = "/sized", .size = 1 << 20, .whole = true},
      {.name = "exactly the bound", .path = "/sized", .size = kDefaultMaxBodyBytes, .whole = true},
      {.name = "over the bound, announced", .path = "/sized", .size = over, .whole = false},
      {.name = "over the bound, chunked", .path = "/chunked", .size = over, .whole = false},
      {.name = "the caller's own limit",
       .path = "/sized",
       .size = over,
       .limit = kDefaultMaxBodyBytes + 2,
       .whole = true},
      {.name = "over the caller's own limit",
       .path = "/chunked",
       .size = 2000,
       .limit = 1000,
       .whole = false},
      {.name = "a sink holds nothing: no default bound",
       .path = "/chunked",
       .size = over,
       .sink = true,
       .whole = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestArguments arguments = To(local.Url(c.path + "?n=" + std::to_string(c.size)));
    arguments.maxBodyBytes = c.limit;
    // Counts what the sink receives; it stays 0 in rows without one.
    std::size_t sunk = 0;
    if (c.sink)
      arguments.bodySink = [&sunk](std::string_view piece) {
        sunk += piece.size();
        return true;
      };
    const Answer answer = Call(arguments);
    EXPECT_EQ(answer.status, c.whole ? 200 : 0);
    // The sum covers both ways of delivery. A body that went to the sink and was also kept in
    // memory would count twice and fail here.
    EXPECT_EQ(answer.body.size() + sunk, c.whole ? c.size : 0);
    EXPECT_EQ(answer.headers.empty(), !c.whole);
  }
}

// The server never answers and the stall limit is off, so only the abort hook can end this call.
// The hook has to be asked again and again while no data moves: it says no for the first 300 ms
// and yes after that.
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
  // An abort looks to the caller like any other failed exchange: status 0 and nothing else.
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A self-signed certificate for 127.0.0.1, made fresh so no key lives in the tree.
struct SelfSignedCertificate {
  // Builds the certificate field by field and signs it last, since the signature covers everything
  // set before it.
  SelfSignedCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both times are offsets in seconds from now, which makes the certificate valid for one hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This pointer refers to the name inside the certificate, so the entry is added in place and
    // the name is not freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, is what makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  // The certificate holds its own reference to the key, so both are released here.
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// The first half expects the refusal, the second shows that the certificate check was its cause,
// since the same server answers a client that skips it.
TEST(WebRequestTest, UntrustedCertificatesFail) {
  // Declared before the server, which is given its bare pointers, so that it outlives the server.
  const SelfSignedCertificate certificate;
  HttpServer server(
      HttpServerOptions{.certificate = certificate.cert, .privateKey = certificate.key});
  // Atomic because the handler runs on a server thread while the test reads the count.
  std::atomic<int> served = 0;
  server.Get("/", [&](const ServerRequest&, ServerResponse& response) {
    ++served;
    response.SetContent("secret", "text/plain");
  });
  const int port = server.Start("127.0.0.1");

  const Answer answer = Call(To("https://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  // No request reached the handler, so the client gave up before sending one. This has to be
  // checked before the second client raises the count.
  EXPECT_EQ(served, 0);

  // The server itself works: a client that skips the check gets the page.
  const auto result =
      test::HttpGet("127.0.0.1", port, "/", {}, {.tls = true, .verifyCertificate = false});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->body, "secret");
}

}  // namespace
}  // namespace bv
