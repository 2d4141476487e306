#pragma once
// The folder of one job below cache/, where its streams' files and the manifest
// that lets a later run go on with them live.
//
// Named after the output file the job makes, so two episodes of one series never
// share a name, and locked (with other processes too) for as long as the job
// runs: a second job about to write the same output file is refused instead of
// mixing its files with the first one's.

#include <chrono>
#include <optional>
#include <utility>

#include "net/text.h"
#include "util/file_failure.h"
#include "util/file_lock.h"

namespace bv {

// Work folders left by a job that never ended (the program was killed) hold a
// copy of a video each. Removes those below `cacheFolder` not changed for `age`,
// with everything in them and their lock files, unless a running job holds them;
// and lock files whose folder is gone, unless a running job holds them.
void RemoveUnusedWorkFolders(const Text& cacheFolder, std::chrono::hours age);

class WorkFolder {
 public:
  // Locks and creates the folder for `outputPath` below `cacheFolder`. A Busy
  // failure when another job (in this or another process) holds it, a Disk failure
  // when it cannot be made.
  static Result<WorkFolder> Claim(const Text& cacheFolder, const Text& outputPath);

  WorkFolder(WorkFolder&& other) noexcept
      : path_(std::exchange(other.path_, Text())),
        lock_(std::exchange(other.lock_, std::nullopt)) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  // Removes the folder when nothing is left in it, then lets go of the lock.
  ~WorkFolder();

  // The folder, ending in "/".
  const Text& Path() const { return path_; }

 private:
  WorkFolder(Text path, FileLock lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  Text path_;
  std::optional<FileLock> lock_;
};

}  // namespace bv
