#pragma once
// Checked file operations for a job's work files (parts and joined streams).
//
// Unlike the plain file layer, every operation says what went wrong and where, so
// a full disk or a folder that cannot be written is reported as such and never
// taken for a network fault. Work files are never reached through a symbolic
// link: a link planted in the work folder must not redirect our writes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "net/text.h"

namespace bv {

struct FileOutcome {
  bool ok = true;
  Text path;      // the file that failed (empty when ok)
  int error = 0;  // errno of the failing call, or 0 when a size check failed
  Text cause;     // readable reason (ASCII)

  explicit operator bool() const { return ok; }
  static FileOutcome Failed(const Text& path, int error, Text cause = {});
};

// Create or truncate `path` and write all bytes. A file that could not be written
// whole is removed again.
FileOutcome WriteWorkFile(const Text& path, std::string_view data);

// Writes `parts` one after another into `joined` (created or truncated), reading
// each part in pieces. The result counts only when every read, write and the
// final close succeeded and `joined` holds exactly `expectedSize` bytes; then the
// parts are deleted. Otherwise `joined` is removed and the parts stay.
FileOutcome JoinWorkFiles(const std::vector<Text>& parts, const Text& joined,
                          std::uint64_t expectedSize);

}  // namespace bv
