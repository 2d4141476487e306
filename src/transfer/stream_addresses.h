#pragma once
// The addresses one stream is served from: the base address first, then its
// backups, and which of them the transfer uses now.
//
// A range that failed all its tries on one address goes on from the same range on
// the next address, but only when that address measures the same total and serves
// the same bytes where some are in place already (SameBytesCheck): another object
// of the same length under the same range names would corrupt the stream's file. An
// address that serves other bytes is still taken, but the stream starts over from
// it. An address that served the stream and then answers 403 has expired, and so
// have its backups (they were signed together): the list is renewed once instead
// (RenewAddresses). So is a list whose every address answers the size probe with
// 403: a later stage of a long job meets addresses that expired while the earlier
// stages ran.

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv {

struct TransferOptions;

// The new addresses of one stream, base first; empty when none can be had. Given
// to a StreamAddressList, which calls it (under its lock) when a range it served
// answers 403.
using RenewAddresses = std::function<std::vector<std::string>(std::stop_token stop)>;

// Whether `address` serves the bytes already in place: its probe brought
// `probeBody` (the probe range's bytes, or nothing). Unknown when it could not be
// asked.
enum class BytesVerdict { Same, Other, Unknown };
using SameBytesCheck = std::function<BytesVerdict(
    const std::string& address, std::string_view probeBody, std::stop_token stop)>;

enum class MoveOutcome {
  Moved,      // a further address serves the same stream
  StartOver,  // a further address serves the same total with other bytes
  NoneLeft,   // no address is left
};

class StreamAddressList {
 public:
  // `renew` (none: no renewal) is called at most once, from ProbeFirst or
  // MoveOnFrom. `expectedTotal` (0: any) is the size the stream is known to have:
  // an address that measures another one does not serve it.
  // `options` (referer, stop, probe cookies) must outlive the list.
  StreamAddressList(const TransferOptions& options, std::vector<std::string> addresses,
                    Text probeRange, RenewAddresses renew = {}, std::int64_t expectedTotal = 0);

  // Probes the addresses in order until one gives a size; 0 when none does (or
  // there is none). That address becomes the current one. When every address
  // answered 403, the renewed ones are probed the same way.
  std::int64_t ProbeFirst();

  // The address in use and its place in the list.
  std::pair<std::size_t, std::string> Current();

  // Runs `keep` and returns true while the address at `place` is still the one in
  // use (or none is left to move to); false when the list moved on since. A move
  // judges the new address by the ranges kept so far, so a range fetched from the
  // address before it must be kept before that judgement or fetched again after:
  // `keep` runs under the list's lock, which a move holds throughout.
  bool KeepIfStillCurrent(std::size_t place, const std::function<void()>& keep);

  // Set once the ranges in place can be told: consulted by every later move, and
  // by CheckCurrent. Without one every address counts as serving the same bytes.
  void SetSameBytesCheck(SameBytesCheck check);

  // The check for the current address, with the bytes its probe brought.
  BytesVerdict CheckCurrent(std::stop_token stop);

  // After a range failed all its tries on address `failed`, the last of them
  // answered with `lastStatus` (0: no answer). Unless another range moved on
  // already: after a 403, the first time, the renewed addresses replace the list's
  // and the first that measures the same total becomes the current one (when
  // renewal gives none, the old list goes on); otherwise the next address that
  // measures the same total does. Other ranges calling meanwhile wait, then find
  // the new current address.
  MoveOutcome MoveOnFrom(std::size_t failed, std::int64_t total, std::stop_token stop,
                         int lastStatus = 0);

 private:
  struct Probed {
    std::int64_t total = 0;
    int status = 0;
    Bytes body;
  };
  Probed Probe(const std::string& address, std::stop_token stop);
  // The first address from `from` on that gives a size becomes the current one;
  // its size, or 0 (`allExpired`: every one answered 403).
  std::int64_t ProbeFrom(std::size_t from, bool& allExpired);
  // The first of the addresses from `from` on that measures `total` (and whose
  // bytes the check does not doubt) becomes the current one.
  MoveOutcome MoveToSameTotal(std::size_t from, std::int64_t total, std::stop_token stop);

  const TransferOptions& options_;
  // Renewed addresses are appended, so a place once handed out names one address
  // for good.
  std::vector<std::string> addresses_;
  const Text probeRange_;
  RenewAddresses renew_;
  const std::int64_t expectedTotal_;
  SameBytesCheck check_;
  Bytes currentProbeBody_;  // what the current address's probe brought
  std::mutex mutex_;
  std::size_t current_ = 0;
};

}  // namespace bv
