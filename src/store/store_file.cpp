/*
 * Works out the default database path, makes the folder and the file private to their owner, and
 * renames a damaged database out of the way. PrepareStoreFile answers with the device and inode it
 * saw, and SetAsideDamaged moves the file only while the path still names that same pair. The
 * functions share no state: the caller carries that identity from one to the other. Paths arrive
 * as system texts and are converted for the system calls, while failures keep the system text.
 */
#include "store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "net/code_pages.h"
#include "util/files.h"

namespace bv {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

Unexpected DiskFailure(std::string what, const Text& path, int error) {
  return Fail(FailureKind::Disk, what + ": " + std::strerror(error), path, error);
}

// An absolute folder from the environment, as a system text; empty otherwise.
Text FolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A relative value counts as unset, so the store's place never depends on the working directory.
  if (value == nullptr || value[0] != '/') return {};
  return Utf8ToAnsi(value);
}

// "/a/b.db" gives "/a", "/b.db" gives "/" and a bare "b.db" gives ".", so the result is never
// empty.
Text ParentFolder(const Text& path) {
  const std::size_t slash = path.rfind('/');  // '/' never occurs inside a CP936 character
  if (slash == Text::npos) return ".";
  return slash == 0 ? Text("/") : path.substr(0, slash);
}

// Every missing folder of `native` (a UTF-8 path), the last one included, made 0700.
Result<void> MakeFolders(const std::string& native, const Text& path) {
  // The search starts at 1 to skip the root's slash: "/a/b" makes "/a", then finds no further
  // slash and makes the whole "/a/b".
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    const std::string prefix = native.substr(0, slash);
    // EEXIST passes whatever stands there, and an existing folder keeps its mode; callers look at
    // the last one themselves.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      return DiskFailure("cannot create the folder", path, errno);
    }
    if (slash == std::string::npos) return {};
  }
}

// Narrows the mode of something the user owns; another user's file is left as is.
Result<void> Narrow(const std::string& native, const struct stat& info, mode_t mode,
                    const Text& path) {
  // The mask 07777 drops the file type bits. For a mode of 0600, a file at 0644 leaves 0044 and is
  // changed; one at 0400 leaves 0 and is not touched.
  if (info.st_uid != ::geteuid() || (info.st_mode & 07777 & ~mode) == 0) return {};
  if (::chmod(native.c_str(), mode) != 0) {
    return DiskFailure("cannot make it private to the user", path, errno);
  }
  return {};
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
  return stamp;
}

// lstat counts a dangling link as taken too, since a rename would replace it.
bool Exists(const std::string& native) {
  struct stat info {};
  return ::lstat(native.c_str(), &info) == 0;
}

}  // namespace

Result<Text> DefaultStoreFolder() {
  Text data = FolderFromEnvironment("XDG_DATA_HOME");
  if (data.empty()) {
    const Text home = FolderFromEnvironment("HOME");
    if (home.empty()) {
      return Fail(FailureKind::Usage, "neither XDG_DATA_HOME nor HOME names a folder");
    }
    data = home + "/.local/share";
  }
  return data + "/bvsave";
}

Result<Text> DefaultStorePath() {
  Result<Text> folder = DefaultStoreFolder();
  if (!folder) return folder;
  return *folder + "/bvsave.db";
}

Result<void> MakePrivateFolder(const Text& folder) {
  const std::string native = NativePath(folder);
  if (Result<void> made = MakeFolders(native, folder); !made) return made;
  struct stat info {};
  // Looked at after the making, because mkdir also accepts an existing entry; lstat makes a link
  // in the folder's place fail as not a folder.
  if (::lstat(native.c_str(), &info) != 0) return DiskFailure("cannot read", folder, errno);
  if (!S_ISDIR(info.st_mode)) return Fail(FailureKind::Disk, "not a folder", folder, ENOTDIR);
  return Narrow(native, info, kPrivateFolder, folder);
}

Result<FileIdentity> PrepareStoreFile(const Text& path) {
  const std::string native = NativePath(path);
  if (native.empty()) return Fail(FailureKind::Usage, "no database path");
  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0) {
    // Only ENOENT means the file is missing; after any other error nothing is known about it, so
    // nothing is created.
    if (errno != ENOENT) return DiskFailure("cannot read", path, errno);
    if (Result<void> made = MakeFolders(NativePath(ParentFolder(path)), path); !made) {
      return Fail(made.error());
    }
    const int fd =
        ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    // Another process may have made it meanwhile; that one is looked at below.
    if (fd < 0 && errno != EEXIST) return DiskFailure("cannot create", path, errno);
    if (fd >= 0) ::close(fd);
    // Fills `info` for the new file, whichever process made it, so the checks below cover both
    // cases.
    if (::lstat(native.c_str(), &info) != 0) return DiskFailure("cannot read", path, errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return Fail(FailureKind::Disk, "is a symbolic link, which the database is never opened through",
                path, ELOOP);
  }
  if (!S_ISREG(info.st_mode)) return Fail(FailureKind::Disk, "not a regular file", path, EISDIR);
  if (Result<void> narrowed = Narrow(native, info, kPrivateFile, path); !narrowed) {
    return Fail(narrowed.error());
  }
  return FileIdentity{info.st_dev, info.st_ino};
}

Result<std::optional<Text>> SetAsideDamaged(const Text& path, const FileIdentity& damaged) {
  const std::string native = NativePath(path);
  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0) {
    // A file already gone needs no moving, which is no failure.
    if (errno == ENOENT) return std::optional<Text>();
    return DiskFailure("cannot read", path, errno);
  }
  // A different inode is a file put there since, and moving it would take another store's rows
  // away.
  if (FileIdentity{info.st_dev, info.st_ino} != damaged) return std::optional<Text>();

  const Text base = path + ".damaged-" + UtcStamp();
  Text aside = base;
  // The stamp counts whole seconds and rename replaces its target silently, so a taken name gets
  // "-2", then "-3".
  for (int n = 2; Exists(NativePath(aside)); ++n) aside = base + "-" + std::to_string(n);
  if (::rename(native.c_str(), NativePath(aside).c_str()) != 0) {
    return DiskFailure("cannot set the damaged database aside", path, errno);
  }
  // The log belongs to the damaged file: beside a fresh one, SQLite would replay it.
  const std::string wal = native + "-wal";
  // The log follows its database's new name; if it cannot be moved it is deleted, and only a log
  // that stays in place is a failure.
  if (Exists(wal) && ::rename(wal.c_str(), (NativePath(aside) + "-wal").c_str()) != 0 &&
      ::unlink(wal.c_str()) != 0 && errno != ENOENT) {
    return DiskFailure("cannot set the damaged database's log aside", path + "-wal", errno);
  }
  ::unlink((native + "-shm").c_str());  // an index of the log, rebuilt on demand
  return std::optional<Text>(aside);
}

}  // namespace bv
