/*
 * Turns a kept row back into a running download. The row is looked up afresh, its quality number
 * is mapped to an index in the new offer, and its option text is parsed into choices for the job
 * request. A failure before the download returns early with a failed job, and the row copy keeps
 * what was filled in so far.
 */
#include "queue/list_job.h"

#include "download/job_flow.h"
#include "lookup/item_lookup.h"
#include "request/job_choices_text.h"
#include "request/job_request.h"

namespace bv {

// An exact number match wins; hasStream decides only when there is none. With numbers {80, 64, 32}
// and streams {false, true, true}, 32 gives index 2, while 0 or 16 gives 1.
int QualityIndexFor(const std::vector<int>& numbers, const std::vector<bool>& hasStream,
                    int quality) {
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (quality != 0 && numbers[i] == quality) return static_cast<int>(i);
  for (std::size_t i = 0; i < hasStream.size(); ++i)
    if (hasStream[i]) return static_cast<int>(i);
  return 0;
}

ListJobResult RunListItem(const ListItem& item, const Settings& settings, SitePacer& pacer,
                          JobObserver& observer, std::stop_token stop) {
  ListJobResult result;
  result.item = item;
  LookupRequest request;
  request.kind = item.kind == ItemKind::Episode ? IdKind::Episode : IdKind::Video;
  request.identifier = item.input;
  request.beforeRequest = [&pacer, &stop] { return pacer.BeforeRequest(stop); };
  const ItemLookup looked = LookUpItem(request, settings, stop);
  // Tested before the lookup's outcome, so a stop during the lookup is reported as Stopped and not
  // as a site error.
  if (stop.stop_requested()) {
    result.job = JobFailed(FailureKind::Stopped);
    return result;
  }
  if (!looked.item) {
    result.job = JobFailed(FailureKind::Site, looked.item.error().message);
    return result;
  }
  const FoundItem& lookup = *looked.item;
  if (result.item.bvid.empty()) result.item.bvid = lookup.bvid;
  if (result.item.title.empty()) result.item.title = lookup.title;
  if (result.item.cid.empty()) result.item.cid = lookup.cid;

  std::vector<bool> hasStream;
  for (std::size_t i = 0; i < lookup.qualities.size(); ++i)
    hasStream.push_back(lookup.HasStream(i));
  const int index = QualityIndexFor(lookup.qualityNumbers, hasStream, item.quality);
  // An empty offer yields index 0, which fails this bound and leaves quality at 0.
  if (index < static_cast<int>(lookup.qualityNumbers.size()))
    result.quality = lookup.qualityNumbers[static_cast<std::size_t>(index)];

  const ItemChoice chosen{lookup.kind, lookup.path, item.input, index};
  const JobRequest job = BuildJobRequest(chosen, settings, JobChoicesFromText(item.options));
  if (!pacer.BeforeRequest(stop)) {
    result.job = JobFailed(FailureKind::Stopped);
    return result;
  }
  result.job = RunDownloadJob(job, observer, stop);
  return result;
}

}  // namespace bv
