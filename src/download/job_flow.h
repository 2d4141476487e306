#pragma once
// The download job: from the press of "下载" to the finished file.

#include <stop_token>

#include "download/download_job.h"
#include "download/job_observer.h"

namespace bv {

// A whole download job, on the calling thread: fetches the page, selects the
// streams, transfers them and merges them into the output file, reporting through
// `observer` and ending with its Finished call. A stop request ends it before its
// next request; of its files only the streams' ranges in place stay, with the
// manifest in its work folder, for the next run of the same job to go on with.
JobResult RunDownloadJob(const JobRequest& request, JobObserver& observer,
                         std::stop_token stop = {});

// The page of the job's kind ("/video/BV" or "/bangumi/play/ep" + identifier) with
// job.CookieText, unpacked, converted and cut into job.stateTexts. False when the
// number of state texts is not the kind's (2 forced, 4 episode, 3 video).
bool FetchItemPage(DownloadJob& job);

// Reads the title forms (and bvid/cid for the forced path) from the page state of
// job.stateTexts into the job; leaves that state in job.PlayInfo.
void ReadItemState(DownloadJob& job);

// The page address of the job's kind.
std::string ItemPageAddress(const DownloadJob& job);

}  // namespace bv
