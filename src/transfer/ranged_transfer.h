#pragma once
// Downloading a stream in ranges of 1 MiB into its file, with the progress bar and
// the status line following along. Knows nothing of jobs or of the site: the
// caller names the addresses, the file and the record to resume from.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/text.h"
#include "transfer/stream_addresses.h"
#include "transfer/stream_stage.h"
#include "transfer/transfer_sink.h"

namespace bv {

class ResumeManifest;

struct TransferOptions {
  // Ranges in flight (1 = one after another).
  int connections = 1;
  // The Referer of every request: the site's own origin.
  Text referer;
  std::stop_token stop;
  // The cookies a size probe of `address` sends and updates with what the host
  // sets, or null for none: content servers elsewhere see no login.
  std::function<Text*(const std::string& address)> probeCookies;
  // Ranges an earlier run put in place are taken from here, and each new one is
  // recorded here as soon as it is in place; null: no resume.
  ResumeManifest* resume = nullptr;
};

struct StreamTarget {
  Text file;  // the stream's file
  StreamStage stage = StreamStage::Video;
};

struct StreamParts {
  std::int64_t count = 0;  // ranges, every one in place
  std::int64_t total = 0;  // the probed size, which the stream's file holds
  Text file;               // the stream's file
};

// Probes the stream's size over `probeRange` on its addresses (base first, then
// backups; see StreamAddressList: the first that gives a size is used, a range
// that failed all its tries there goes on on the next one serving the same total,
// and once an address that served answers 403, on those `renew` gives instead),
// sizes the stream's file to it, then fetches each range into its place there.
// Returns the stream (no ranges when the probe gave no size), or a failure:
// Stopped, Network (a range could not be fetched), or Disk (the file could not be
// written; path and errno say where and why).
//
// With options.resume, the ranges an earlier run put in place in the same stream
// (same identity and total) are not fetched again: their steps (bar and status
// text) are taken at once in their turn.
//
// With one connection the ranges go one after another. With N > 1 up to N are in
// flight over N kept-alive connections, each written as it arrives; each is
// checked and repeated as a single one is. The bar and the status line take the
// same steps with the same texts in the same order: step k (bar + 1, what remains
// after part k) comes right before part k is handed to a connection, which is after
// step k-1. A failed range or a stop ends the others in flight.
Result<StreamParts> TransferStream(const TransferOptions& options, TransferSink& sink,
                                   const std::vector<std::string>& addresses,
                                   const Text& probeRange, const StreamTarget& target,
                                   RenewAddresses renew = {});

}  // namespace bv
