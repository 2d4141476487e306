#include "util/work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/files.h"
#include "util/unique_fd.h"

namespace bv {
namespace {

Text ErrorText(int error) {
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not live in the buffer.
  return Text(::strerror_r(error, buffer, sizeof buffer));
}

UniqueFd OpenNoFollow(const Text& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(NativePath(path).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

// 0 when every byte went out, else the errno of the failing write.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Closing reports delayed write errors (NFS, quota); they count as much as any.
int CloseChecked(UniqueFd& fd) {
  return ::close(fd.release()) == 0 ? 0 : errno;
}

// Appends the whole of `part` to `out`; the errno and the failing path otherwise.
FileOutcome CopyInto(int out, const Text& joined, const Text& part) {
  UniqueFd in = OpenNoFollow(part, O_RDONLY);
  if (!in) return FileOutcome::Failed(part, errno);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FileOutcome::Failed(part, errno);
    }
    if (got == 0) return {};
    if (const int error = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got))))
      return FileOutcome::Failed(joined, error);
  }
}

}  // namespace

FileOutcome FileOutcome::Failed(const Text& path, int error, Text cause) {
  FileOutcome outcome;
  outcome.ok = false;
  outcome.path = path;
  outcome.error = error;
  outcome.cause = cause.empty() ? ErrorText(error) : std::move(cause);
  return outcome;
}

FileOutcome WriteWorkFile(const Text& path, std::string_view data) {
  UniqueFd fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) return FileOutcome::Failed(path, errno);
  int error = WriteAll(fd.get(), data);
  const int closeError = CloseChecked(fd);
  if (error == 0) error = closeError;
  if (error == 0) return {};
  // Half a part must never pass for a whole one.
  ::unlink(NativePath(path).c_str());
  return FileOutcome::Failed(path, error);
}

FileOutcome JoinWorkFiles(const std::vector<Text>& parts, const Text& joined,
                          std::uint64_t expectedSize) {
  UniqueFd out = OpenNoFollow(joined, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!out) return FileOutcome::Failed(joined, errno);
  FileOutcome outcome;
  for (const Text& part : parts) {
    outcome = CopyInto(out.get(), joined, part);
    if (!outcome) break;
  }
  if (outcome) {
    struct stat info {};
    if (::fstat(out.get(), &info) != 0) {
      outcome = FileOutcome::Failed(joined, errno);
    } else if (static_cast<std::uint64_t>(info.st_size) != expectedSize) {
      outcome = FileOutcome::Failed(joined, 0,
                                    "holds " + std::to_string(info.st_size) + " of " +
                                        std::to_string(expectedSize) + " bytes");
    }
  }
  const int closeError = CloseChecked(out);
  if (outcome && closeError != 0) outcome = FileOutcome::Failed(joined, closeError);
  if (!outcome) {
    ::unlink(NativePath(joined).c_str());
    return outcome;
  }
  // Only now is every byte of the parts in the joined file.
  for (const Text& part : parts) DeleteFileAt(part);
  return outcome;
}

}  // namespace bv
