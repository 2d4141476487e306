#pragma once
// One stream's file in the job's work folder: sized to the stream's total when it
// is opened, then filled range by range, each range's bytes written at their
// offset as they arrive, so no range is ever held whole and no join pass follows.
//
// Writes from several connections go to disjoint offsets (pwrite), so the slots
// of one stream share the file without a lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "net/text.h"
#include "transfer/range_plan.h"
#include "util/file_failure.h"
#include "util/unique_fd.h"

namespace bv {

class StreamFile {
 public:
  // Opens `path` for writing, creating it, never through a symbolic link. With
  // `keepBytes` a file that already has exactly `total` bytes keeps them (a
  // resumed stream); any other file is emptied and sized to `total` anew. A Disk
  // failure when the file cannot be opened or sized (a full disk, a size past the
  // file-size limit).
  static Result<StreamFile> Open(const Text& path, std::int64_t total, bool keepBytes);

  StreamFile(StreamFile&&) noexcept = default;
  StreamFile& operator=(StreamFile&&) noexcept = default;

  // Writes all of `bytes` at `offset`; any failure (a short write included) says
  // where and why. Callable from several threads at once.
  Result<void> WriteAt(std::int64_t offset, std::string_view bytes) const;

  // The checksum (ExtendChecksum) of the `length` bytes at `offset` as the file
  // holds them now; nullopt when they cannot all be read.
  std::optional<std::uint32_t> ChecksumAt(std::int64_t offset, std::int64_t length) const;

  // Gives back the blocks reserved for the ranges of `plan` that are not in
  // `inPlace` (the file keeps its size; those ranges read as zeros), so a stream
  // left for a later run holds no more of the disk than its ranges in place.
  // Where the file system cannot, the reservation stays.
  void ReleaseAllBut(const RangePlan& plan,
                     const std::map<std::int64_t, std::uint32_t>& inPlace) const;

  // Checks that the file still holds the total and closes it, reporting delayed
  // write errors. The file stays on disk either way.
  Result<void> Close();

  const Text& Path() const { return path_; }
  std::int64_t Total() const { return total_; }
  // Whether Open kept the bytes that were there.
  bool KeptBytes() const { return kept_; }

 private:
  StreamFile(Text path, UniqueFd fd, std::int64_t total, bool kept)
      : path_(std::move(path)), fd_(std::move(fd)), total_(total), kept_(kept) {}

  Text path_;
  UniqueFd fd_;
  std::int64_t total_ = 0;
  bool kept_ = false;
};

// The CRC-32 of what `checksum` covered followed by `bytes` (0 covers nothing). A
// range's checksum goes into the resume manifest with it, so a later run can tell
// whether the file still holds the range: after a power loss, a range recorded in
// time may be missing from the file (reading as zeros).
std::uint32_t ExtendChecksum(std::uint32_t checksum, std::string_view bytes);

// Opens `path` with `flags` (plus close-on-exec), never through a symbolic link;
// retried on EINTR.
UniqueFd OpenWorkFile(const Text& path, int flags, unsigned mode = 0666);

}  // namespace bv
