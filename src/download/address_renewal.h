#pragma once
// Stream addresses carry a deadline of about two hours; past it they answer 403.
// A stream that was being served and then answers 403 gets new addresses from the
// job's play information fetched again, the way the job first got it: once per
// job, for the same entry.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace bv {

struct DownloadJob;

// The new addresses of one stream, base first; empty when none can be had. Given
// to a StreamAddressList, which calls it (under its lock) when a range it served
// answers 403.
using RenewAddresses = std::function<std::vector<std::string>(std::stop_token stop)>;

// The hook for the stream at `entry` of job.PlayInfo ("data.durl[0]",
// "data.dash.video[N]" or "data.dash.audio[N]"). Of all the hooks of one job only
// the first call fetches (later ones give nothing): it takes the addresses of the
// entry with the same id and codecs (the first durl entry for a single file) and
// makes the new play information the job's, so a later stage starts from fresh
// addresses too. The job must outlive the hook; no other thread may read
// job.PlayInfo while a transfer runs.
RenewAddresses PlayInfoRenewal(DownloadJob& job, const std::string& entry);

}  // namespace bv
