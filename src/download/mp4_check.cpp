#include "download/mp4_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/files.h"
#include "util/unique_fd.h"

namespace bv {
namespace {

// A real file of a few GiB has a few dozen top-level boxes at most; a chain far
// longer than this was not written by ffmpeg as an MP4.
constexpr int kMaxBoxes = 100000;

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool IsWholeMp4(const ReadBytesAt& read, std::int64_t size) {
  std::int64_t offset = 0;
  bool sawMoov = false;
  for (int box = 0; box < kMaxBoxes && offset < size; ++box) {
    unsigned char header[16];
    if (size - offset < 8 || !read(offset, 8, reinterpret_cast<char*>(header))) return false;
    const char* type = reinterpret_cast<const char*>(header + 4);
    if (box == 0 && std::memcmp(type, "ftyp", 4) != 0) return false;
    sawMoov = sawMoov || std::memcmp(type, "moov", 4) == 0;
    std::uint64_t length = BigEndian(header, 4);
    if (length == 0) return sawMoov;  // the last box, to the end of the file
    if (length == 1) {
      if (size - offset < 16 || !read(offset + 8, 8, reinterpret_cast<char*>(header + 8)))
        return false;
      length = BigEndian(header + 8, 8);
      if (length < 16) return false;
    } else if (length < 8) {
      return false;
    }
    if (length > static_cast<std::uint64_t>(size - offset)) return false;  // cut off
    offset += static_cast<std::int64_t>(length);
  }
  return offset == size && sawMoov;
}

bool IsWholeMp4File(const Text& path) {
  UniqueFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return false;
  return IsWholeMp4(
      [&fd](std::int64_t offset, std::size_t length, char* into) {
        while (length > 0) {
          const ssize_t got = ::pread(fd.get(), into, length, static_cast<off_t>(offset));
          if (got < 0 && errno == EINTR) continue;
          if (got <= 0) return false;
          into += got;
          offset += got;
          length -= static_cast<std::size_t>(got);
        }
        return true;
      },
      info.st_size);
}

}  // namespace bv
