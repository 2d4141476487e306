#include "transfer/work_folder.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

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

void RemoveUnusedWorkFolders(const Text& cacheFolder, std::chrono::hours age) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root(NativePath(cacheFolder));
  const auto oldest = fs::file_time_type::clock::now() - age;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    // Only our own folders: an MD5 digest in hex, never a link.
    if (name.size() != 32 || name.find_first_not_of("0123456789abcdef") != std::string::npos ||
        !entry.is_directory(error) || entry.is_symlink(error))
      continue;
    if (entry.last_write_time(error) > oldest || error) continue;
    const std::optional<FileLock> lock = FileLock::TryLock(cacheFolder + name + ".lock");
    if (!lock) continue;  // a job works in it right now
    fs::remove_all(entry.path(), error);
  }
}

WorkFolder::~WorkFolder() {
  if (!lock_) return;  // moved away
  // Fails while files are left (a later run continues with them).
  ::rmdir(NativePath(path_).c_str());
  lock_.reset();
}

}  // namespace bv
