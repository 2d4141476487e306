/*
 * Wraps the POSIX file calls so that callers pass system texts and get back a plain result. Each
 * path goes through NativePath on its way to the system call, and ProgramDirectory converts the
 * other way. Files are opened through OpenAt, which retries interrupted opens, and the two writers
 * share WriteAll. The functions keep no state between calls, so the file system alone decides what
 * a later call sees.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "net/code_pages.h"
#include "util/unique_fd.h"

namespace bv {
namespace {

UniqueFd OpenAt(const std::string& nativePath, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC is added to every open here, so a program started by exec does not inherit the
    // descriptor.
    fd = ::open(nativePath.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

bool IsDirectory(const std::string& nativePath) {
  struct stat info {};
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int WriteAll(int fd, std::string_view data) {
  // Loops over short writes and interruptions so no byte is silently dropped.
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After a write of 4 out of 10 bytes, the next round offers the remaining 6.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::string NativePath(const Text& path) {
  return AnsiToUtf8(path);
}

bool AppendToFile(const Text& path, std::string_view data) {
  // No O_CREAT: the file is created by the caller, and a missing one must
  // stay missing.
  UniqueFd fd = OpenAt(NativePath(path), O_WRONLY | O_APPEND);
  if (!fd) return false;
  const bool written = WriteAll(fd.get(), data) == 0;
  // The close comes first in the condition so that it runs even after a failed write. A delayed
  // write error can surface only here, which is why its result counts.
  return ::close(fd.release()) == 0 && written;
}

bool FileExists(const Text& path) {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(NativePath(path).c_str(), &info) == 0;
}

bool MakeSureDirectoryPathExists(const Text& path) {
  const std::string native = NativePath(path);
  if (native.empty()) return false;
  // Create each prefix that ends before a "/", then the whole path; a folder that
  // already exists (or appears meanwhile) is fine.
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1)) {
    const std::string prefix = native.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // For "a/b" the loop made "a" and this makes "a/b"; for "a/b/" the loop already made both.
  if (native.back() != '/' && ::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) return false;
  // EEXIST also comes back when a plain file has the name, so only this check proves a folder.
  return IsDirectory(native);
}

bool WriteWholeFile(const Text& path, std::string_view data) {
  UniqueFd fd = OpenAt(NativePath(path), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) return false;
  const bool written = WriteAll(fd.get(), data) == 0;
  return ::close(fd.release()) == 0 && written;
}

std::optional<Bytes> ReadWholeFile(const Text& path) {
  UniqueFd fd = OpenAt(NativePath(path), O_RDONLY);
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  Bytes content;
  // The size is only a hint for the reservation: files in /proc report 0 yet have content, so the
  // loop reads until end of file.
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

bool DeleteFileAt(const Text& path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

std::optional<std::uint64_t> FileSize(const Text& path) {
  struct stat info {};
  if (::stat(NativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

Text ProgramDirectory() {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
  // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
  // incomplete and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {};
  // The root itself keeps its "/", since an empty text would name the current folder.
  return Utf8ToAnsi(slash == 0 ? std::string("/") : target.substr(0, slash));
}

}  // namespace bv
