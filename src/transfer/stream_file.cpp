#include "transfer/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/files.h"

namespace bv {
namespace {

// Reserves the blocks as well where the file system can, so a full disk shows
// before the first range is fetched rather than in the middle of the stream.
int SizeFile(int fd, std::int64_t total) {
  if (::ftruncate(fd, 0) != 0) return errno;
  if (total == 0) return 0;
  if (::fallocate(fd, 0, 0, static_cast<off_t>(total)) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  return ::ftruncate(fd, static_cast<off_t>(total)) == 0 ? 0 : errno;
}

}  // namespace

// The standard CRC-32, as zlib's crc32 gives it (manifests written before keep
// their meaning), from libdeflate: it folds with the CPU's carry-less multiply
// where there is one, several times faster than zlib's tables, and every byte of
// a range passes through here.
std::uint32_t ExtendChecksum(std::uint32_t checksum, std::string_view bytes) {
  return libdeflate_crc32(checksum, bytes.data(), bytes.size());
}

UniqueFd OpenWorkFile(const Text& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(NativePath(path).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

Result<StreamFile> StreamFile::Open(const Text& path, std::int64_t total, bool keepBytes) {
  UniqueFd fd = OpenWorkFile(path, O_RDWR | O_CREAT);
  if (!fd) return Fail(FileFailure(path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Fail(FileFailure(path, errno));
  if (!S_ISREG(info.st_mode)) return Fail(FileFailure(path, 0, "not a regular file"));
  const bool kept = keepBytes && info.st_size == total;
  if (!kept) {
    if (const int error = SizeFile(fd.get(), total)) return Fail(FileFailure(path, error));
  }
  return StreamFile(path, std::move(fd), total, kept);
}

Result<void> StreamFile::WriteAt(std::int64_t offset, std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(FileFailure(path_, errno));
    }
    if (written == 0) return Fail(FileFailure(path_, 0, "nothing written"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return {};
}

std::optional<std::uint32_t> StreamFile::ChecksumAt(std::int64_t offset,
                                                    std::int64_t length) const {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)));
  std::uint32_t checksum = 0;
  while (length > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, buffer.size()));
    const ssize_t got = ::pread(fd_.get(), buffer.data(), wanted, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    checksum = ExtendChecksum(checksum, {buffer.data(), static_cast<std::size_t>(got)});
    offset += got;
    length -= got;
  }
  return checksum;
}

void StreamFile::ReleaseAllBut(const RangePlan& plan,
                               const std::map<std::int64_t, std::uint32_t>& inPlace) const {
  // Runs of ranges not in place become one hole each.
  std::int64_t holeStart = -1;
  const auto punch = [this](std::int64_t from, std::int64_t to) {
    if (to > from)
      ::fallocate(fd_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                  static_cast<off_t>(to - from));
  };
  for (std::int64_t index = 1; index <= plan.rangeCount; ++index) {
    const ByteRange range = RangeAt(plan, index);
    if (inPlace.contains(index)) {
      if (holeStart >= 0) punch(holeStart, range.start);
      holeStart = -1;
    } else if (holeStart < 0) {
      holeStart = range.start;
    }
  }
  if (holeStart >= 0) punch(holeStart, plan.total);
}

Result<void> StreamFile::Close() {
  if (!fd_) return Fail(FileFailure(path_, EBADF));
  struct stat info {};
  Result<void> outcome;
  if (::fstat(fd_.get(), &info) != 0) {
    outcome = Fail(FileFailure(path_, errno));
  } else if (info.st_size != total_) {
    outcome = Fail(FileFailure(
        path_, 0,
        "holds " + std::to_string(info.st_size) + " of " + std::to_string(total_) + " bytes"));
  }
  // Closing reports delayed write errors (NFS, quota); they count as much as any.
  if (::close(fd_.release()) != 0 && outcome) outcome = Fail(FileFailure(path_, errno));
  return outcome;
}

}  // namespace bv
