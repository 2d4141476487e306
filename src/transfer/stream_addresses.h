#pragma once
// The addresses one stream is served from: the base address first, then its
// backups, and which of them the transfer uses now.
//
// A range that failed all its tries on one address goes on from the same range on
// the next address, but only when that address measures the same total: other
// bytes under the same range names would corrupt the joined file. An address that
// served the stream and then answers 403 has expired, and so have its backups
// (they were signed together): the list is renewed once instead (RenewAddresses).
// So is a list whose every address answers the size probe with 403: a later stage
// of a long job meets addresses that expired while the earlier stages ran.

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "net/text.h"

namespace bv {

struct TransferOptions;

// The new addresses of one stream, base first; empty when none can be had. Given
// to a StreamAddressList, which calls it (under its lock) when a range it served
// answers 403.
using RenewAddresses = std::function<std::vector<std::string>(std::stop_token stop)>;

class StreamAddressList {
 public:
  // `renew` (none: no renewal) is called at most once, from ProbeFirst or
  // MoveOnFrom.
  // `options` (referer, stop, probe cookies) must outlive the list.
  StreamAddressList(const TransferOptions& options, std::vector<std::string> addresses,
                    Text probeRange, RenewAddresses renew = {});

  // Probes the addresses in order until one gives a size; 0 when none does (or
  // there is none). That address becomes the current one. When every address
  // answered 403, the renewed ones are probed the same way.
  std::int64_t ProbeFirst();

  // The address in use and its place in the list.
  std::pair<std::size_t, std::string> Current();

  // After a range failed all its tries on address `failed`, the last of them
  // answered with `lastStatus` (0: no answer). Unless another range moved on
  // already: after a 403, the first time, the renewed addresses replace the list's
  // and the first that measures the same total becomes the current one (when
  // renewal gives none, the old list goes on); otherwise the next address that
  // measures the same total does. False when no address is left. Other ranges
  // calling meanwhile wait, then find the new current address.
  bool MoveOnFrom(std::size_t failed, std::int64_t total, std::stop_token stop, int lastStatus = 0);

 private:
  std::int64_t Probe(const std::string& address, std::stop_token stop, int* status = nullptr);
  // The first address from `from` on that gives a size becomes the current one;
  // its size, or 0 (`allExpired`: every one answered 403).
  std::int64_t ProbeFrom(std::size_t from, bool& allExpired);
  // The first of the addresses from `from` on that measures `total`; false (and no
  // current address) when none does.
  bool MoveToSameTotal(std::size_t from, std::int64_t total, std::stop_token stop);

  const TransferOptions& options_;
  // Renewed addresses are appended, so a place once handed out names one address
  // for good.
  std::vector<std::string> addresses_;
  const Text probeRange_;
  RenewAddresses renew_;
  std::mutex mutex_;
  std::size_t current_ = 0;
};

}  // namespace bv
