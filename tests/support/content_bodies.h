#pragma once
// The bodies the content server answers with: whole streams, byte ranges cut out
// as a CDN cuts them, refusals, and the faults that change what a range holds;
// each paced to a rate cap.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content_server.h"
#include "http_server.h"

namespace bv::test {

struct RequestedRange {
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
};

// "bytes=a-b" or "bytes=a-"; a suffix range or a list is not something the
// program sends.
std::optional<RequestedRange> ParseRange(const std::string& value);

// The whole stream with its length announced, as a CDN answers a plain GET.
// `keepAlive` lives as long as the body source.
void SetWholeBody(ServerResponse& response, std::shared_ptr<const std::string> stream,
                  std::int64_t rateCap, std::shared_ptr<void> keepAlive);

// An error answer to a ranged request, sent chunked: HttpServer would answer a
// ranged request for a body of known length with its own 416 instead.
void SetRefusal(ServerResponse& response, int status, std::string text);

// A 206 for `range` of `stream` (a 416 when it starts past the end), with the
// faults that change what a range answer holds.
void ServeRange(ServerResponse& response, const std::shared_ptr<const std::string>& stream,
                const RequestedRange& range, std::optional<FaultKind> fault, std::int64_t cap,
                const std::shared_ptr<void>& active);

}  // namespace bv::test
