#pragma once
// What one exchange collects through libcurl's callbacks, and the callbacks
// themselves. Internal to the net module.

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string_view>

#include "net/http_exchange.h"

namespace bv {

struct TransferState {
  CURL* easy = nullptr;
  Bytes body;
  bool reserved = false;  // the body of the current response has had its reservation
  Text headerText;
  bool inHeaderBlock = false;
  const std::function<bool()>* abortRequested = nullptr;
  const std::function<bool(int, const Text&)>* acceptAnswer = nullptr;
  std::optional<std::size_t> maxBodyBytes;
  bool callerLimit = false;  // maxBodyBytes is the caller's, not the default bound
  const std::function<bool(std::string_view)>* bodySink = nullptr;
  std::size_t sunkBytes = 0;  // of the current response, when a sink takes the body
  // Why a callback ended the transfer: libcurl reports each such end as the same
  // write or callback error, whatever the reason was.
  TransferError stoppedBy = TransferError::None;
  std::string stopReason;
};

// libcurl's CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION and
// CURLOPT_XFERINFOFUNCTION, each with a TransferState as its user data.
size_t OnHeader(char* buffer, size_t size, size_t count, void* userdata);
size_t OnBody(char* buffer, size_t size, size_t count, void* userdata);
int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

}  // namespace bv

namespace bv {

// SendHttpRequest's exchange; nothing when no client handle could be made, before
// anything of the request was looked at.
std::optional<HttpResponse> PerformExchange(const HttpRequest& request);

}  // namespace bv
