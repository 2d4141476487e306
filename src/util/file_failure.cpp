#include "util/work_files.h"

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

FileOutcome FileOutcome::Failed(const Text& path, int error, Text cause) {
  FileOutcome outcome;
  outcome.ok = false;
  outcome.path = path;
  outcome.error = error;
  outcome.cause = cause.empty() ? ErrorText(error) : std::move(cause);
  return outcome;
}

}  // namespace bv
