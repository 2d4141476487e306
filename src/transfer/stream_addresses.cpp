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
                                     RenewAddresses renew)
    : options_(options),
      addresses_(std::move(addresses)),
      probeRange_(std::move(probeRange)),
      renew_(std::move(renew)) {}

std::int64_t StreamAddressList::Probe(const std::string& address, std::stop_token stop,
                                     int* status) {
  Text* cookies = options_.probeCookies ? options_.probeCookies(address) : nullptr;
  return ProbeStreamSize(address, options_.referer, probeRange_, cookies, stop, status);
}

std::int64_t StreamAddressList::ProbeFrom(std::size_t from, bool& allExpired) {
  allExpired = from < addresses_.size();
  for (current_ = from; current_ < addresses_.size(); ++current_) {
    int status = 0;
    const std::int64_t total = Probe(addresses_[current_], options_.stop, &status);
    if (total > 0 || options_.stop.stop_requested()) return total;
    allExpired = allExpired && status == kExpiredStatus;
  }
  return 0;
}

std::int64_t StreamAddressList::ProbeFirst() {
  std::lock_guard lock(mutex_);
  bool allExpired = false;
  std::int64_t total = ProbeFrom(0, allExpired);
  if (total == 0 && allExpired && renew_ && !options_.stop.stop_requested()) {
    const RenewAddresses renew = std::exchange(renew_, nullptr);
    std::vector<std::string> renewed = renew(options_.stop);
    const std::size_t first = addresses_.size();
    addresses_.insert(addresses_.end(), renewed.begin(), renewed.end());
    total = ProbeFrom(first, allExpired);
  }
  if (total == 0) current_ = 0;
  return total;
}

std::pair<std::size_t, std::string> StreamAddressList::Current() {
  std::lock_guard lock(mutex_);
  return {current_, current_ < addresses_.size() ? addresses_[current_] : std::string()};
}

bool StreamAddressList::MoveOnFrom(std::size_t failed, std::int64_t total, std::stop_token stop,
                                   int lastStatus) {
  std::lock_guard lock(mutex_);
  if (current_ != failed) return true;  // another range moved on meanwhile
  if (lastStatus == kExpiredStatus && renew_) {
    const RenewAddresses renew = std::exchange(renew_, nullptr);
    std::vector<std::string> renewed = renew(stop);
    if (!renewed.empty()) {
      const std::size_t first = addresses_.size();
      addresses_.insert(addresses_.end(), renewed.begin(), renewed.end());
      // Only the new addresses: the old ones have all expired together.
      return MoveToSameTotal(first, total, stop);
    }
  }
  return MoveToSameTotal(failed + 1, total, stop);
}

bool StreamAddressList::MoveToSameTotal(std::size_t from, std::int64_t total,
                                        std::stop_token stop) {
  for (std::size_t next = from; next < addresses_.size(); ++next) {
    if (stop.stop_requested()) break;
    if (Probe(addresses_[next], stop) == total) {
      current_ = next;
      return true;
    }
  }
  // Every later address failed too: stay failed, so ranges still in flight end.
  current_ = addresses_.size();
  return false;
}

}  // namespace bv
