#include "download/download_jobs.h"

#include <utility>

#include "download/job_flow.h"

namespace bv {

DownloadJobs::~DownloadJobs() {
  Shutdown();
}

bool DownloadJobs::Start(JobRequest request, JobObserver& observer) {
  if (shutDown_ || Running()) return false;
  // The previous job has ended; collect its thread before starting the next.
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  // The thread never outlives this object: Shutdown (also from the destructor) joins it.
  thread_ = std::jthread([this, &observer, request = std::move(request)](std::stop_token stop) {
    // The observer hears how the job ended (Finished); nothing here needs it again.
    (void)RunDownloadJob(request, observer, stop);
    running_.store(false);
  });
  return true;
}

bool DownloadJobs::Running() const {
  return running_.load();
}

void DownloadJobs::Wait() {
  if (thread_.joinable()) thread_.join();
}

void DownloadJobs::Shutdown() {
  shutDown_ = true;
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace bv
