/*
 * Runs one blocking GET through cpp-httplib and copies the outcome into types that don't depend on
 * the library. HttpGet gets a fresh client from MakeClient, sends the caller's headers, and
 * returns either a filled HttpAnswer or the library's error text.
 */
#include "http_client.h"

#include <httplib.h>

#include <memory>

namespace bv::test {

std::string HttpAnswer::Header(std::string_view name) const {
  // The first of equal names as sent (find could return any of them).
  const auto found = headers.lower_bound(std::string(name));
  // lower_bound stops at the first key not less than the name, which may be a different header:
  // asking for "B" when only "C" was sent lands on "C", and the comparison then yields "".
  return found == headers.end() || headers.key_comp()(std::string(name), found->first)
             ? std::string()
             : found->second;
}

std::size_t HttpAnswer::HeaderCount(std::string_view name) const {
  return headers.count(std::string(name));
}

namespace {

std::unique_ptr<httplib::ClientImpl> MakeClient(const std::string& host, int port,
                                                const HttpClientOptions& options) {
  if (!options.tls) return std::make_unique<httplib::ClientImpl>(host, port);
  auto client = std::make_unique<httplib::SSLClient>(host, port);
  client->enable_server_certificate_verification(options.verifyCertificate);
  return client;
}

}  // namespace

HttpResult HttpGet(const std::string& host, int port, const std::string& target,
                   const HeaderList& headers, const HttpClientOptions& options) {
  const auto client = MakeClient(host, port, options);
  client->set_follow_location(options.followRedirects);
  httplib::Headers sent;
  for (const auto& [name, value] : headers) sent.emplace(name, value);
  const httplib::Result result = client->Get(target, sent);
  // A 404 or 503 is still an answer; this branch is for exchanges that produced no complete
  // response.
  if (!result) return HttpResult(httplib::to_string(result.error()));
  HttpAnswer answer;
  answer.status = result->status;
  answer.headers.insert(result->headers.begin(), result->headers.end());
  answer.body = result->body;
  return HttpResult(std::move(answer));
}

}  // namespace bv::test
