#pragma once
// The download job's thread, one job at a time.
//
// Owned by the window's actions and called on the window's thread only. The job
// runs DownloadWorker on a std::jthread; Shutdown asks it to stop and waits, so no
// job touches the window once it returns.

#include <atomic>
#include <thread>

namespace bv {

class WindowPort;
struct SharedState;

class DownloadJobs {
 public:
  // Both must outlive this object.
  DownloadJobs(WindowPort& window, const SharedState& state);
  ~DownloadJobs();
  DownloadJobs(const DownloadJobs&) = delete;
  DownloadJobs& operator=(const DownloadJobs&) = delete;

  // Starts a job; false, and nothing started, while one still runs (two jobs would
  // share the status line, the progress bar and, for one title, the part files).
  bool Start();
  bool Running() const;
  // Waits until the running job (if any) has ended by itself.
  void Wait();
  // Asks a running job to stop (aborting its request or its ffmpeg) and waits for
  // it. Later Start calls start nothing.
  void Shutdown();

 private:
  WindowPort& window_;
  const SharedState& state_;
  // Set by Start, cleared by the worker as its very last step.
  std::atomic<bool> running_{false};
  bool shutDown_ = false;
  std::jthread thread_;
};

}  // namespace bv
