#pragma once
// The download job's thread, one job at a time.
//
// Owned by a face and called on one thread only. The job runs RunDownloadJob on a
// std::jthread; Shutdown asks it to stop and waits, so no job reports to the face
// once it returns.

#include <atomic>
#include <thread>

#include "download/job_observer.h"

namespace bv {

class DownloadJobs {
 public:
  DownloadJobs() = default;
  ~DownloadJobs();
  DownloadJobs(const DownloadJobs&) = delete;
  DownloadJobs& operator=(const DownloadJobs&) = delete;

  // Starts a job that reports to `observer`, which must outlive the job (Shutdown
  // or the destructor waits for it); false, and nothing started, while one still
  // runs: two jobs would share the status line, the progress bar and, for one
  // title, the streams' files.
  bool Start(JobRequest request, JobObserver& observer);
  bool Running() const;
  // Waits until the running job (if any) has ended by itself.
  void Wait();
  // Asks a running job to stop (aborting its request or its ffmpeg) and waits for
  // it. Later Start calls start nothing.
  void Shutdown();

 private:
  // Set by Start, cleared by the worker as its very last step.
  std::atomic<bool> running_{false};
  bool shutDown_ = false;
  std::jthread thread_;
};

}  // namespace bv
