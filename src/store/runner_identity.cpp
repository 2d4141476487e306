/*
 * Names the store objects of this process and tells whether the runner named by an identity still
 * exists. The constructor of LiveStoreSerial enters a serial in a process-wide set and the
 * destructor takes it out, both under liveMutex. RunnerAlive looks in that set for identities of
 * its own process, and compares start times from /proc for those of others.
 */
#include "store/runner_identity.h"

#include <unistd.h>

#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "util/files.h"

namespace bv {
namespace {

std::mutex liveMutex;
// Being a local static, the set is built on first use, so it is ready even for a store created
// during static initialisation.
std::set<std::uint64_t>& LiveSerials() {
  static std::set<std::uint64_t> serials;
  return serials;
}
std::uint64_t nextSerial = 1;  // guarded by liveMutex

// The whole text must be the number: empty text, "12a" and a value too large for the type all give
// nullopt.
template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Field 22 of /proc/<id>/stat: when the process started, in clock ticks after boot.
// The command name (field 2) may hold spaces and parentheses, so fields are counted
// from the last ")".
std::optional<std::uint64_t> ProcessStartTime(long processId) {
  const std::optional<Bytes> stat = ReadWholeFile("/proc/" + std::to_string(processId) + "/stat");
  if (!stat) return std::nullopt;
  std::size_t at = stat->rfind(')');
  if (at == Bytes::npos) return std::nullopt;
  // Each step moves to the space before the next field, so after 20 steps `at` is on the one
  // before field 22.
  for (int field = 2; field < 22; ++field) {
    at = stat->find(' ', at + 1);
    if (at == Bytes::npos) return std::nullopt;
  }
  const std::size_t end = stat->find(' ', at + 1);
  return ParseNumber<std::uint64_t>(std::string_view(*stat).substr(at + 1, end - at - 1));
}

Text ProcessPart() {
  const long self = static_cast<long>(::getpid());
  return std::to_string(self) + ":" + std::to_string(ProcessStartTime(self).value_or(0));
}

}  // namespace

LiveStoreSerial::LiveStoreSerial() {
  std::lock_guard lock(liveMutex);
  serial_ = nextSerial++;
  LiveSerials().insert(serial_);
  identity_ = ProcessPart() + ":" + std::to_string(serial_);
}

LiveStoreSerial::~LiveStoreSerial() {
  std::lock_guard lock(liveMutex);
  LiveSerials().erase(serial_);
}

// "4242:918273:3" splits into process 4242, start time 918273 and serial 3. An empty identity has
// no colon and so is not alive.
bool RunnerAlive(std::string_view identity) {
  const std::size_t first = identity.find(':');
  const std::size_t second = identity.find(':', first == std::string_view::npos ? 0 : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  const auto processId = ParseNumber<long>(identity.substr(0, first));
  const auto startTime = ParseNumber<std::uint64_t>(identity.substr(first + 1, second - first - 1));
  const auto serial = ParseNumber<std::uint64_t>(identity.substr(second + 1));
  if (!processId || !startTime || !serial || *processId <= 0) return false;
  if (*processId == static_cast<long>(::getpid())) {
    std::lock_guard lock(liveMutex);
    // Comparing the start time as well rejects an identity left by an earlier process that had the
    // same id.
    return identity.substr(0, second) == ProcessPart() && LiveSerials().count(*serial) != 0;
  }
  // A process that is gone gives nullopt, which never equals the parsed time. The serial plays no
  // part here, as the set knows only this process.
  return ProcessStartTime(*processId) == startTime;
}

}  // namespace bv
