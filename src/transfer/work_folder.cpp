#include "transfer/work_folder.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/files.h"
#include "util/percent_encoding.h"

namespace bv {

Result<WorkFolder> WorkFolder::Claim(const Text& cacheFolder, const Text& outputPath) {
  const Text name = Md5Hex(outputPath);
  const Text lockPath = cacheFolder + name + ".lock";
  Result<FileLock> lock = FileLock::TryLock(lockPath);
  if (!lock) return Fail(std::move(lock).error());
  const Text path = cacheFolder + name + "/";
  if (!MakeSureDirectoryPathExists(path)) return Fail(FileFailure(path, errno));
  return WorkFolder(path, std::move(*lock));
}

namespace {

// An MD5 digest in hex: the names of our own folders and locks.
bool IsDigestName(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

void RemoveUnusedWorkFolders(const Text& cacheFolder, std::chrono::hours age) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root(NativePath(cacheFolder));
  const auto oldest = fs::file_time_type::clock::now() - age;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink(error)) continue;  // never one of ours
    // A lock whose folder is gone: a job killed between taking the lock and
    // making its folder, or between removing the folder and letting go. Taking it
    // removes it (FileLock), unless a job holds it right now.
    if (name.ends_with(".lock") && IsDigestName(name.substr(0, name.size() - 5)) &&
        entry.is_regular_file(error) && !fs::exists(root / name.substr(0, 32), error)) {
      [[maybe_unused]] const Result<FileLock> taken = FileLock::TryLock(cacheFolder + name);
      continue;
    }
    if (!IsDigestName(name) || !entry.is_directory(error)) continue;
    if (entry.last_write_time(error) > oldest || error) continue;
    // Held while the folder goes, then removed with it (FileLock removes its file).
    const Result<FileLock> lock = FileLock::TryLock(cacheFolder + name + ".lock");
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
