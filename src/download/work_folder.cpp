/*
 * Gives each output path its own working folder, named by the MD5 of that path. The lock is taken
 * before the folder is made and held until the destructor.
 */
#include "download/work_folder.h"

#include <unistd.h>

#include <cerrno>

#include "util/files.h"
#include "util/percent_encoding.h"

namespace bv {

std::optional<WorkFolder> WorkFolder::Claim(const Text& cacheFolder, const Text& outputPath,
                                            std::optional<FileOutcome>& failure) {
  const Text name = Md5Hex(outputPath);
  const Text lockPath = cacheFolder + name + ".lock";
  int error = 0;
  std::optional<FileLock> lock = FileLock::TryLock(lockPath, &error);
  if (!lock) {
    // With EWOULDBLOCK failure stays untouched, which is how a caller tells a busy folder from an
    // error.
    if (error != EWOULDBLOCK) failure = FileOutcome::Failed(lockPath, error);
    return std::nullopt;
  }
  const Text path = cacheFolder + name + "/";
  if (!MakeSureDirectoryPathExists(path)) {
    failure = FileOutcome::Failed(path, errno);
    return std::nullopt;
  }
  return WorkFolder(path, std::move(*lock));
}

WorkFolder::~WorkFolder() {
  if (!lock_) return;  // moved away
  // Fails while files are left (a later run continues with them).
  ::rmdir(NativePath(path_).c_str());
  // Released last, so the folder is removed while still locked.
  lock_.reset();
}

}  // namespace bv
