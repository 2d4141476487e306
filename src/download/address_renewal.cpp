#include "download/address_renewal.h"

#include "download/api_source.h"
#include "download/download_job.h"
#include "download/stream_addresses.h"
#include "download/stream_selection.h"

namespace bv {
namespace {

// The site lists one video entry per quality and codec: a few dozen at most.
constexpr int kMaxEntries = 64;

// The entry of `list` with this id and codecs; empty when there is none.
std::string MatchingEntry(const JsonDocument& playInfo, const std::string& list, const Text& id,
                          const Text& codecs) {
  const int count = playInfo.ArrayCount(list, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    const std::string entry = list + "[" + std::to_string(i) + "]";
    if (playInfo.GetText(entry + ".id") == id && playInfo.GetText(entry + ".codecs") == codecs)
      return entry;
  }
  return {};
}

}  // namespace

RenewAddresses PlayInfoRenewal(DownloadJob& job, const std::string& entry) {
  const bool singleFile = entry.starts_with("data.durl");
  // What names the stream, read now: the new answer may list its entries otherwise.
  const Text id = job.PlayInfo.GetText(entry + ".id");
  const Text codecs = job.PlayInfo.GetText(entry + ".codecs");
  return [&job, entry, singleFile, id, codecs](std::stop_token stop) {
    std::vector<std::string> addresses;
    if (stop.stop_requested() || job.addressesRenewed.exchange(true)) return addresses;
    JsonDocument renewed;
    const bool fetched =
        job.fromApis ? FetchApiPlayInfoAgain(job, renewed) : FetchPlayInfoAgain(job, renewed);
    if (!fetched) return addresses;
    const std::string match =
        singleFile ? entry : MatchingEntry(renewed, entry.substr(0, entry.rfind('[')), id, codecs);
    if (match.empty()) return addresses;
    addresses = StreamAddresses(renewed, match, singleFile ? "url" : "baseUrl");
    if (!addresses.empty()) job.PlayInfo = renewed;
    return addresses;
  };
}

}  // namespace bv
