#pragma once
// Work folders left by jobs that never ended (the program was killed mid-job) each
// hold a copy of a video in parts. A face removes the stale ones once as it
// starts, on a thread of its own so that nothing waits for the disk.

#include <chrono>
#include <thread>

#include "config/settings.h"

namespace bv {

// How long a work folder may lie unchanged before it counts as left behind.
inline constexpr std::chrono::hours kUnusedWorkFolderAge{7 * 24};

// Removes the work folders below the job folders' cache (ResolveJobFolders) that
// have not changed for kUnusedWorkFolderAge and that no running job (of any
// process) holds. Starts at construction; the destructor waits for the end. Any
// thread; the settings are copied.
class StartUpSweep {
 public:
  explicit StartUpSweep(const Settings& settings);
  ~StartUpSweep() = default;  // joins
  StartUpSweep(const StartUpSweep&) = delete;
  StartUpSweep& operator=(const StartUpSweep&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace bv
