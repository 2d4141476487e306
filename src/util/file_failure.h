#pragma once
// The outcome of a checked operation on a job's work files (its streams' files).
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


}  // namespace bv
