#pragma once
// Downloading a stream in ranges of 1 MiB into its file in the job's work folder,
// with the progress bar and the status line following along.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/address_renewal.h"
#include "download/file_names.h"
#include "net/text.h"

namespace bv {

struct DownloadJob;

struct StreamParts {
  std::int64_t count = 0;  // ranges, every one in place
  std::int64_t total = 0;  // the probed size, which the stream's file holds
  Text file;               // the stream's file (StreamFilePath)
};

// Where stream `stage` of the job is written: the joined-file name in the job's
// work folder (job.cacheFolder).
Text StreamFilePath(const DownloadJob& job, StreamStage stage);

// Probes the stream's size over `probeRange` (with the job's cookies only when the
// stream lives on the site), sizes the stream's file to it, then fetches each range
// into its place there. Returns the stream (no ranges when the probe gave no size),
// or nullopt when a range could not be fetched, the file could not be written
// (job.fileFailure says where and why) or a stop was requested.
//
// With job.resume, the ranges an earlier run put in place in the same stream
// (same identity and total) are not fetched again: their steps (bar and status
// text) are taken at once in their turn. Each range fetched is recorded there as
// soon as it is in place.
//
// With settings.connections = 1 the ranges go one after another. With N > 1 up to N
// are in flight over N kept-alive connections, each written as it arrives; each is
// checked and repeated as a single one is. The bar and the status line take the
// same steps with the same texts in the same order: step k (bar + 1, what remains
// after part k) comes right before part k is handed to a connection, which is after
// step k-1. A failed range or a stop ends the others in flight.
std::optional<StreamParts> TransferStream(DownloadJob& job, const std::string& address,
                                          const Text& probeRange, StreamStage stage);
// The same over a stream's addresses (base first, then backups; see
// StreamAddressList): the first that gives a size is used, and a range that failed
// all its tries there goes on on the next one serving the same total; once an
// address that served answers 403, on those `renew` gives instead.
std::optional<StreamParts> TransferStream(DownloadJob& job,
                                          const std::vector<std::string>& addresses,
                                          const Text& probeRange, StreamStage stage,
                                          RenewAddresses renew = {});

struct TransferredParts {
  StreamParts video;
  std::optional<StreamParts> audio;  // none when the audio stage did not run
};

// The stages of the job's choice: the single file; or the DASH video, then (for an
// episode always, for a video when it has one) the first audio entry, with the bar
// back at 0 after each. nullopt as TransferStream.
std::optional<TransferredParts> TransferStages(DownloadJob& job);

}  // namespace bv
