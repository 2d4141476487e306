#pragma once
// A plain HTTP(S) client for tests that check a test server itself, behind the same
// wall as the server: the library stays in http_client.cpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_server.h"

namespace bv::test {

struct HttpAnswer {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  // The first value of the header, or "" when it was not sent.
  std::string Header(std::string_view name) const;
  std::size_t HeaderCount(std::string_view name) const;
};

// An answer, or why none came (connection refused, body cut short, ...).
class HttpResult {
 public:
  explicit HttpResult(HttpAnswer answer) : answer_(std::move(answer)) {}
  explicit HttpResult(std::string error) : error_(std::move(error)) {}

  explicit operator bool() const { return answer_.has_value(); }
  const HttpAnswer* operator->() const { return &*answer_; }
  const HttpAnswer& operator*() const { return *answer_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<HttpAnswer> answer_;
  std::string error_;
};

struct HttpClientOptions {
  bool followRedirects = false;
  bool tls = false;
  bool verifyCertificate = true;  // with tls
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// GET `target` from host:port; one connection per call.
HttpResult HttpGet(const std::string& host, int port, const std::string& target,
                   const HeaderList& headers = {}, const HttpClientOptions& options = {});

}  // namespace bv::test
