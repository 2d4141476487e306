#pragma once
// The long-form HTTP call: one numbered argument list in, the body bytes out, the
// rest through in/out arguments. A thin layer over SendHttpRequest that keeps its
// texts, order and rewrites: header and cookie texts are completed, normalised
// and cleaned in the caller's own variables. Failures never throw: the body comes
// back empty, the header text empty and the status 0. Code that wants to know why
// an exchange failed uses SendHttpRequest itself.

#include <functional>
#include <optional>

#include "net/http_exchange.h"

namespace bv {

// The argument list. std::nullopt and null pointers stand for omitted arguments, so
// an omitted argument stays distinct from one given as zero, false or empty.
struct RequestArguments {
  std::string url;                  // 1
  std::optional<int> method;        // 2: 0 GET .. 7 CONNECT
  std::optional<Text> bodyText;     // 3
  Text* cookies = nullptr;          // 4: in/out
  Text* responseCookies = nullptr;  // 5: out
  Text* headers = nullptr;          // 6: in/out
  // 7: out. The final response's header lines as the server wrote them, without the
  // status line, each ending in CR LF (so a value can be cut out up to its line end).
  Text* responseHeaders = nullptr;
  int* statusCode = nullptr;                 // 8: out
  std::optional<bool> noRedirect;            // 9
  std::optional<Bytes> bodyBytes;            // 10
  std::optional<Text> proxy;                 // 11: host:port
  std::optional<int> timeoutSeconds;         // 12: <=0 → 15 s, -1 → client's own
  std::optional<Text> proxyUser;             // 13
  std::optional<Text> proxyPassword;         // 14
  std::optional<int> credentialTarget;       // 15: 1 proxy, 0 server
  RequestObject* requestObject = nullptr;    // 16
  std::optional<bool> mergeCookies;          // 17
  std::optional<bool> completeHeaders;       // 18
  std::optional<bool> normalizeHeaderNames;  // 19

  // Not part of the list: polled while the exchange runs; returning true aborts it
  // (the call then answers as a failed exchange). Lets a closing window stop a job.
  std::function<bool()> abortRequested;
  // Not part of the list: called once the header block of each answer has arrived
  // (redirects and 1xx included), with its status and header lines as
  // responseHeaders gives them; returning false aborts the exchange before its
  // body is read. The caller keeps what it needs: an aborted exchange hands out
  // nothing.
  std::function<bool(int status, const Text& headers)> acceptAnswer;
  // Not part of the list: a body longer than this aborts the exchange as soon as
  // it is exceeded, so an answer bigger than asked for is never held in memory.
  // The exchange then fails as a whole: no part of the body is handed out. When
  // omitted, a body kept in memory is bounded by kDefaultMaxBodyBytes; one that
  // goes to a bodySink is not bounded.
  std::optional<std::size_t> maxBodyBytes;
  // Not part of the list: when set, the body goes here piece by piece as it
  // arrives instead of into the result (which stays empty), so a large answer is
  // never held whole. Returning false aborts the exchange. Only the pieces of an
  // answer that acceptAnswer let through arrive here.
  std::function<bool(std::string_view piece)> bodySink;
};

Bytes WebRequest(const RequestArguments& arguments);

}  // namespace bv
