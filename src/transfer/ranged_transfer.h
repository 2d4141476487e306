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
#include "net/retry_pauses.h"
#include "net/text.h"
#include "transfer/flight_control.h"
#include "transfer/stream_addresses.h"
#include "transfer/stream_stage.h"
#include "transfer/transfer_sink.h"

namespace bv {

class ResumeManifest;

struct TransferOptions {
  // Ranges in flight (1 = one after another).
  int connections = 1;
  // When set, the number in flight follows this controller instead (it starts from
  // `connections`); one controller may serve every stream of a job, so what it
  // learnt of the link carries over.
  FlightControl* flight = nullptr;
  // The Referer of every request: the site's own origin.
  Text referer;
  std::stop_token stop;
  // The waits before a failed probe or range is asked for again.
  RetryPauses retryPauses = DefaultRetryPauses();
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
  // Its name in the resume manifest; empty: the stage's (StreamRecordName).
  Text record;
  // The size the stream is known to have (0: unknown): an address that measures
  // another one does not serve it.
  std::int64_t expectedTotal = 0;
};

struct TransferredStream {
  std::int64_t count = 0;  // ranges, every one in place
  std::int64_t total = 0;  // the probed size, which the stream's file holds
  Text file;               // the stream's file
};

// Probes the stream's size over `probeRange` on its addresses (base first, then
// backups; see StreamAddressList: the first that gives a size is used, a range
// that failed all its tries there goes on on the next one serving the same total
// and the same bytes, and once an address that served answers 403, on those
// `renew` gives instead), sizes the stream's file to it, then fetches each range
// into its place there. Returns the stream, or a failure: Stopped, Network (no
// address gave a size, or a range could not be fetched), or Disk (the file could
// not be written; path and errno say where and why). A stream that fails keeps its
// ranges in place and gives back the room reserved for the others.
//
// With options.resume, the ranges an earlier run put in place in the same stream
// (same identity and total) are not fetched again: their steps (bar and status
// text) are taken at once in their turn. Their bytes are first set against the
// address's: the probe's bytes where they fall on a range in place, then a window
// of 64 KiB at the start of the first range in place, asked for once more (and
// kept nowhere). An address that serves
// other bytes (on resume, or when the transfer moves on to it) makes the stream
// start over from it: the bar goes back to 0 and every range is fetched anew.
//
// With one connection the ranges go one after another. With N > 1 up to N are in
// flight over N kept-alive connections, each written as it arrives; each is
// checked and repeated as a single one is. The bar and the status line take the
// same steps with the same texts in the same order: step k (bar + 1, what remains
// after range k) comes right before range k is handed to a connection, which is after
// step k-1. A failed range or a stop ends the others in flight.
Result<TransferredStream> TransferStream(const TransferOptions& options, TransferSink& sink,
                                         const std::vector<std::string>& addresses,
                                         const Text& probeRange, const StreamTarget& target,
                                         RenewAddresses renew = {});

}  // namespace bv
