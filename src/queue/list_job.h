#pragma once
// One row of the download list as a download job: the item is looked up again (as
// 下载 does after 解析), its kept quality found in the offer of the moment, and the
// ordinary job runs with the row's kept choices, going on from ranges in place.

#include <stop_token>

#include "config/settings.h"
#include "download/job_observer.h"
#include "lookup/site_pacer.h"
#include "store/store_types.h"

namespace bv {

struct ListJobResult {
  JobResult job = JobFailed(FailureKind::Usage);  // until the row's job has ended
  // The row with what the lookup told (ids, title) filled in where it had none.
  ListItem item;
  int quality = 0;  // the quality number the job asked for; 0 when it never got that far
};

// Blocks for the whole job. The lookup's requests and the job's first one wait
// their turn at `pacer`. A row whose quality is no longer offered takes the best
// one offered, and says so in the result's message only if it fails.
ListJobResult RunListItem(const ListItem& item, const Settings& settings, SitePacer& pacer,
                          JobObserver& observer, std::stop_token stop);

// Where in the lookup's quality list the kept quality is; the first entry with a
// stream when it is 0 or no longer offered (then the first entry).
int QualityIndexFor(const std::vector<int>& numbers, const std::vector<bool>& hasStream,
                    int quality);

}  // namespace bv
