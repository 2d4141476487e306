#include "util/file_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace bv {
namespace {

Text ErrorText(int error) {
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not live in the buffer.
  return Text(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace

Failure FileFailure(const Text& path, int error, Text cause) {
  return Failure{FailureKind::Disk, cause.empty() ? ErrorText(error) : std::move(cause), path,
                 error};
}

}  // namespace bv
