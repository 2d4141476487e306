/*
 * Takes a lock by opening and flocking a file, then checking that the path still leads to that
 * same file. The destructor unlinks the path first; the descriptor closes after it as a member,
 * which releases the lock.
 */
#include "util/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_failure.h"
#include "util/files.h"

namespace bv {

Result<FileLock> FileLock::TryLock(const Text& path) {
  const std::string native = NativePath(path);
  const auto fail = [&path](int code) {
    if (code == EWOULDBLOCK) return Fail(FailureKind::Busy, "held by another job", path, code);
    return Fail(FileFailure(path, code));
  };
  // A holder removes the file before letting go; whoever locked the removed file
  // meanwhile tries again with the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail(errno);
    int locked;
    do {
      locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return fail(errno);
    struct stat held {
    }, named{};
    // A lock on an unlinked file excludes nobody, since the next caller creates a new one at the
    // path.
    if (::fstat(fd.get(), &held) == 0 && ::stat(native.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return FileLock(path, std::move(fd));
  }
  return fail(EWOULDBLOCK);
}

FileLock::~FileLock() {
  // A moved-from lock holds no descriptor, so it removes nothing.
  if (fd_) ::unlink(NativePath(path_).c_str());
}

}  // namespace bv
