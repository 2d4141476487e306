/*
 * Keeps the candidate addresses of one stream and decides which one its ranges are fetched from.
 * ProbeFirst picks the starting address; after that, a range reads its address and place with
 * Current and hands that place back to KeepIfStillCurrent or MoveOnFrom, which compare it with
 * `current_` to see whether another range has moved the list on. The public methods take the mutex
 * and hold it through probes, renewal and callbacks, while the private helpers expect it to be
 * held already.
 */
#include "transfer/stream_addresses.h"

#include <algorithm>
#include <utility>

#include "transfer/range_fetch.h"
#include "transfer/ranged_transfer.h"

namespace bv {
namespace {

// What a content host answers once an address is past its deadline.
constexpr int kExpiredStatus = 403;

}  // namespace

StreamAddressList::StreamAddressList(const TransferOptions& options,
                                     std::vector<std::string> addresses, Text probeRange,
                                     RenewAddresses renew, std::int64_t expectedTotal)
    : options_(options),
      addresses_(std::move(addresses)),
      probeRange_(std::move(probeRange)),
      renew_(std::move(renew)),
      expectedTotal_(expectedTotal) {}

StreamAddressList::Probed StreamAddressList::Probe(const std::string& address,
                                                   std::stop_token stop) {
  // A null pointer makes the probe go out without cookies.
  Text* cookies = options_.probeCookies ? options_.probeCookies(address) : nullptr;
  ProbeAnswer answer =
      ProbeStream(address, options_.referer, probeRange_, cookies, stop, options_.retryPauses);
  // An address that measures another size than the stream is known to have serves
  // something else.
  if (expectedTotal_ > 0 && answer.total != expectedTotal_) answer.total = 0;
  // The status survives even when the total was zeroed above, so an address of the wrong size does
  // not count as expired.
  return {answer.total, answer.status, std::move(answer.body)};
}

std::int64_t StreamAddressList::ProbeFrom(std::size_t from, bool& allExpired) {
  // False for an empty range of addresses, so an empty list never triggers a renewal.
  allExpired = from < addresses_.size();
  for (current_ = from; current_ < addresses_.size(); ++current_) {
    Probed probed = Probe(addresses_[current_], options_.stop);
    // A stop ends the loop too, possibly with a total of 0, so the caller has to look at the stop
    // token before it reads 0 as a failure of every address.
    if (probed.total > 0 || options_.stop.stop_requested()) {
      currentProbeBody_ = std::move(probed.body);
      return probed.total;
    }
    allExpired = allExpired && probed.status == kExpiredStatus;
  }
  return 0;
}

std::int64_t StreamAddressList::ProbeFirst() {
  std::lock_guard lock(mutex_);
  bool allExpired = false;
  std::int64_t total = ProbeFrom(0, allExpired);
  if (total == 0 && allExpired && renew_ && !options_.stop.stop_requested()) {
    // Emptied before the call, so the one renewal is used up even if it yields nothing.
    const RenewAddresses renew = std::exchange(renew_, nullptr);
    std::vector<std::string> renewed = renew(options_.stop);
    const std::size_t first = addresses_.size();
    addresses_.insert(addresses_.end(), renewed.begin(), renewed.end());
    total = ProbeFrom(first, allExpired);
  }
  // A failed ProbeFrom leaves `current_` past the end, which elsewhere means that no address is
  // left; this puts it back on the first.
  if (total == 0) current_ = 0;
  return total;
}

std::pair<std::size_t, std::string> StreamAddressList::Current() {
  std::lock_guard lock(mutex_);
  // Returned as a copy, because a renewal may reallocate the vector once the lock is released.
  return {current_, current_ < addresses_.size() ? addresses_[current_] : std::string()};
}

bool StreamAddressList::KeepIfStillCurrent(std::size_t place, const std::function<void()>& keep) {
  std::lock_guard lock(mutex_);
  // Once no address is left nothing moves any more, and the range's bytes are
  // those of the last address that served the ranges in place.
  if (current_ != place && current_ < addresses_.size()) return false;
  // The mutex is not recursive, so `keep` must not call back into this list; the same holds for
  // `check_` and `renew_`.
  keep();
  return true;
}

void StreamAddressList::SetSameBytesCheck(SameBytesCheck check) {
  std::lock_guard lock(mutex_);
  check_ = std::move(check);
}

BytesVerdict StreamAddressList::CheckCurrent(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  if (!check_ || current_ >= addresses_.size()) return BytesVerdict::Same;
  return check_(addresses_[current_], currentProbeBody_, stop);
}

MoveOutcome StreamAddressList::MoveOnFrom(std::size_t failed, std::int64_t total,
                                          std::stop_token stop, int lastStatus) {
  std::lock_guard lock(mutex_);
  if (current_ != failed) {
    // Another range moved on meanwhile.
    return current_ < addresses_.size() ? MoveOutcome::Moved : MoveOutcome::NoneLeft;
  }
  if (lastStatus == kExpiredStatus && renew_) {
    const RenewAddresses renew = std::exchange(renew_, nullptr);
    std::vector<std::string> renewed = renew(stop);
    if (!renewed.empty()) {
      const std::size_t first = addresses_.size();
      // With three old addresses and two renewed ones, `first` is 3 and only places 3 and 4 are
      // tried.
      addresses_.insert(addresses_.end(), renewed.begin(), renewed.end());
      // Only the new addresses: the old ones have all expired together.
      return MoveToSameTotal(first, total, stop);
    }
  }
  return MoveToSameTotal(failed + 1, total, stop);
}

MoveOutcome StreamAddressList::MoveToSameTotal(std::size_t from, std::int64_t total,
                                               std::stop_token stop) {
  for (std::size_t next = from; next < addresses_.size(); ++next) {
    // A stop leaves through the same exit as running out of addresses, so NoneLeft alone does not
    // tell the two apart.
    if (stop.stop_requested()) break;
    Probed probed = Probe(addresses_[next], stop);
    if (probed.total != total) continue;
    const BytesVerdict verdict =
        check_ ? check_(addresses_[next], probed.body, stop) : BytesVerdict::Same;
    // Without a verdict the address can be neither continued from nor started over from, so it is
    // passed over.
    if (verdict == BytesVerdict::Unknown) continue;
    current_ = next;
    currentProbeBody_ = std::move(probed.body);
    return verdict == BytesVerdict::Same ? MoveOutcome::Moved : MoveOutcome::StartOver;
  }
  // Every later address failed too: stay failed, so ranges still in flight end.
  current_ = addresses_.size();
  return MoveOutcome::NoneLeft;
}

}  // namespace bv
