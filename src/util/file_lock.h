#pragma once
// An exclusive lock on a file, shared with other processes (flock), held for as
// long as the object lives.

#include <utility>

#include "base/result.h"
#include "net/text.h"
#include "util/unique_fd.h"

namespace bv {

class FileLock {
 public:
  // Creates `path` when missing (never through a symbolic link) and locks it
  // without waiting; a Busy failure when someone else holds it, a Disk failure
  // when it cannot be made.
  static Result<FileLock> TryLock(const Text& path);

  FileLock(FileLock&& other) noexcept
      : path_(std::exchange(other.path_, Text())), fd_(std::move(other.fd_)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  // Removes the lock file while still holding it, then lets go.
  ~FileLock();

 private:
  FileLock(Text path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  Text path_;
  UniqueFd fd_;
};

}  // namespace bv
