#pragma once
// The list row of bench/run: a whole favourites folder fetched the way
// `bvsave-cli get <list address>` fetches it (RunGet: the list read page by page,
// each entry looked up and downloaded, every request to the site paced), at the
// settings of a user without a settings file.
//
//   list --site ORIGIN --list ADDRESS [--work DIR]
//
// Prints on one line: seconds (the whole run), items (entries ended), saved (MP4
// files made), status (the exit status the command line would give), first_byte_s
// (from the start until the first media bytes of item 1 arrived), started_at (the
// start on the monotonic clock, to compare with the server's moments),
// interval_ms (the pacing interval in force), paced_requests, interval_waited_s and
// refusal_waited_s (what the pacer let through and made the run wait), peak_kib.

#include "bench_args.h"

namespace bv::bench {

int RunListBench(const Options& options);

}  // namespace bv::bench
