/*
 * Keeps the ordered addresses of one stream and moves the transfer along them as they fail.
 * StreamAddresses builds the list from the play information, ProbeFirst settles on the first
 * address that gives a size, and ranges then read Current and, after a failure, call MoveOnFrom
 * with the index they used. One mutex guards the list, the index and the renew callback; it stays
 * held during probes, so ranges asking meanwhile wait for the outcome. Renewed addresses are
 * appended, so an index handed out earlier keeps its meaning.
 */
#include "download/stream_addresses.h"

#include <algorithm>
#include <utility>

#include "download/cookie_scope.h"
#include "download/download_job.h"
#include "download/range_fetch.h"

namespace bv {
namespace {

// Real entries carry one or two backups; more is not worth a probe each.
constexpr int kMaxBackups = 8;

// What a content host answers once an address is past its deadline.
constexpr int kExpiredStatus = 403;

}  // namespace

std::vector<std::string> StreamAddresses(const JsonDocument& playInfo, const std::string& entry,
                                         std::string_view baseMember) {
  std::vector<std::string> addresses;
  // Keeps the first occurrence and its place: base A with backups B, A and then B, C gives A, B,
  // C.
  const auto add = [&addresses](const Text& address) {
    if (!address.empty() &&
        std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(address);
  };
  add(playInfo.GetText(entry + "." + std::string(baseMember)));
  for (const char* list : {"backupUrl", "backup_url"}) {
    const std::string path = entry + "." + list;
    const int count = playInfo.ArrayCount(path, kMaxBackups);
    for (int i = 0; i < count; ++i) add(playInfo.GetText(path + "[" + std::to_string(i) + "]"));
  }
  return addresses;
}

StreamAddressList::StreamAddressList(DownloadJob& job, std::vector<std::string> addresses,
                                     Text probeRange, RenewAddresses renew)
    : job_(job),
      addresses_(std::move(addresses)),
      probeRange_(std::move(probeRange)),
      renew_(std::move(renew)) {}

std::int64_t StreamAddressList::Probe(const std::string& address, std::stop_token stop,
                                     int* status) {
  const Settings& settings = job_.settings;
  // The cookie text carries the login; a content server elsewhere gets none, and
  // then has nothing to merge into it either.
  Text* cookies = SiteMayReceiveCookies(address, settings.siteOrigin, settings.apiOrigin)
                      ? &job_.CookieText
                      : nullptr;
  return ProbeStreamSize(address, settings.siteOrigin, probeRange_, cookies, stop, status);
}

// Leaves current_ on the address that gave a size, or one past the end when none did. allExpired
// needs at least one address tried and a 403 from each: 403, 403 gives true, 403, 404 gives false.
// Callers use it only when the total is 0.
std::int64_t StreamAddressList::ProbeFrom(std::size_t from, bool& allExpired) {
  allExpired = from < addresses_.size();
  for (current_ = from; current_ < addresses_.size(); ++current_) {
    int status = 0;
    const std::int64_t total = Probe(addresses_[current_], job_.stop, &status);
    if (total > 0 || job_.StopRequested()) return total;
    allExpired = allExpired && status == kExpiredStatus;
  }
  return 0;
}

std::int64_t StreamAddressList::ProbeFirst() {
  std::lock_guard lock(mutex_);
  bool allExpired = false;
  std::int64_t total = ProbeFrom(0, allExpired);
  if (total == 0 && allExpired && renew_ && !job_.StopRequested()) {
    // Emptied before the call, so the list is renewed at most once, whether here or in MoveOnFrom.
    const RenewAddresses renew = std::exchange(renew_, nullptr);
    std::vector<std::string> renewed = renew(job_.stop);
    const std::size_t first = addresses_.size();
    addresses_.insert(addresses_.end(), renewed.begin(), renewed.end());
    total = ProbeFrom(first, allExpired);
  }
  // The failed search left the index past the end; it goes back to the base address.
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

// Expects mutex_ to be held by the caller. With total 5000 and from 1, an address measuring 4000
// is passed over and the next one measuring 5000 becomes current.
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
