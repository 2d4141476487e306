#include "transfer_state.h"

#include <algorithm>

#include "net/network_defaults.h"

namespace bv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// A Content-Length is only a hint for the first allocation; a server that claims
// gigabytes must not make us reserve them before a byte has arrived.
constexpr std::size_t kMaxReserve = 16u << 20;

void StopFor(TransferState& state, TransferError why, std::string reason) {
  state.stoppedBy = why;
  state.stopReason = std::move(reason);
}

// The room to reserve for a body: its announced length, else the caller's limit (a
// caller that bounds the body knows what it asked for: a range of the same size),
// never more than kMaxReserve. A chunked answer without either grows as it comes.
std::size_t BodyRoom(const TransferState& state) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    length = -1;
  const std::size_t limit = std::min(kMaxReserve, state.maxBodyBytes.value_or(kMaxReserve));
  if (length > 0) return std::min(static_cast<std::size_t>(length), limit);
  return state.callerLimit ? limit : 0;
}

size_t TakeBody(TransferState& state, char* buffer, size_t total) {
  if (!PaceReceivedBytes(total, state.abortRequested)) {
    StopFor(state, TransferError::Aborted, "stopped while waiting for the transfer rate");
    return CURL_WRITEFUNC_ERROR;
  }
  const std::size_t held = state.bodySink != nullptr ? state.sunkBytes : state.body.size();
  if (state.maxBodyBytes && held + total > *state.maxBodyBytes) {
    StopFor(state, TransferError::TooLarge,
            "the body is longer than " + std::to_string(*state.maxBodyBytes) + " bytes");
    return CURL_WRITEFUNC_ERROR;
  }
  if (state.bodySink != nullptr) {
    state.sunkBytes += total;
    if ((*state.bodySink)(std::string_view(buffer, total))) return total;
    StopFor(state, TransferError::Aborted, "the receiver of the body declined it");
    return CURL_WRITEFUNC_ERROR;
  }
  if (!state.reserved) {
    // Reserved at the first body bytes, so HEAD answers and skipped redirect
    // bodies cost nothing; growing by doubling would copy a 1 MiB range about
    // once more and fault in fresh pages at every step.
    state.reserved = true;
    state.body.reserve(BodyRoom(state));
  }
  state.body.append(buffer, total);
  return total;
}

}  // namespace

// Keeps the header block of the final response only: every status line (a 1xx
// answer, a followed redirect, a proxy's CONNECT answer) starts over, and trailers
// after the blank line are left out. Each line keeps its CR LF so that a caller
// can cut a value out up to the line end.
size_t OnHeader(char* buffer, size_t size, size_t count, void* userdata) {
  auto& state = *static_cast<TransferState*>(userdata);
  const size_t total = size * count;
  try {
    std::string_view line(buffer, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      state.headerText.clear();
      state.body.clear();
      state.sunkBytes = 0;
      state.reserved = false;
      state.inHeaderBlock = true;
    } else if (line.empty()) {
      const bool blockEnds = state.inHeaderBlock;  // not the end of trailers
      state.inHeaderBlock = false;
      if (blockEnds && state.acceptAnswer != nullptr) {
        long status = 0;
        curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &status);
        if (!(*state.acceptAnswer)(static_cast<int>(status), state.headerText)) {
          StopFor(state, TransferError::Aborted,
                  "the answer (HTTP " + std::to_string(status) + ") was declined");
          return 0;
        }
      }
    } else if (state.inHeaderBlock) {
      state.headerText.append(line);
      state.headerText.append(kCrLf);
    }
  } catch (...) {
    return 0;  // out of memory: ends the transfer as a failure
  }
  return total;
}

size_t OnBody(char* buffer, size_t size, size_t count, void* userdata) {
  auto& state = *static_cast<TransferState*>(userdata);
  try {
    return TakeBody(state, buffer, size * count);
  } catch (...) {
    return CURL_WRITEFUNC_ERROR;
  }
}

int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& state = *static_cast<TransferState*>(userdata);
  try {
    if (state.abortRequested == nullptr || !(*state.abortRequested)()) return 0;
    StopFor(state, TransferError::Aborted, "stopped by request");
    return 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace bv
