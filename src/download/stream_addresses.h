#pragma once
// The addresses one stream is served from: the base address first, then its
// backups, and which of them the transfer uses now.
//
// A range that failed all its tries on one address goes on from the same range on
// the next address, but only when that address measures the same total: other
// bytes under the same range names would corrupt the joined file.

#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "net/text.h"

namespace bv {

struct DownloadJob;

// The entry's "baseUrl" (or `baseMember`) followed by the addresses of its
// "backupUrl" and "backup_url" lists, without empties and repeats. Lists are read
// as outside data: real arrays only, and only a few entries.
std::vector<std::string> StreamAddresses(const JsonDocument& playInfo, const std::string& entry,
                                         std::string_view baseMember);

class StreamAddressList {
 public:
  StreamAddressList(DownloadJob& job, std::vector<std::string> addresses, Text probeRange);

  // Probes the addresses in order until one gives a size; 0 when none does (or
  // there is none). That address becomes the current one.
  std::int64_t ProbeFirst();

  // The address in use and its place in the list.
  std::pair<std::size_t, std::string> Current();

  // After a range failed on address `failed`: moves to the next address that
  // measures the same total (unless another range moved on already). False when no
  // address is left.
  bool MoveOnFrom(std::size_t failed, std::int64_t total, std::stop_token stop);

 private:
  std::int64_t Probe(const std::string& address, std::stop_token stop);

  DownloadJob& job_;
  const std::vector<std::string> addresses_;
  const Text probeRange_;
  std::mutex mutex_;
  std::size_t current_ = 0;
};

}  // namespace bv
