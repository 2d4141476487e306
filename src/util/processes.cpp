#include "util/processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "net/code_pages.h"
#include "util/files.h"

namespace bv {
namespace {

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Ids of the processes listed in /proc, ascending, so "first" means the lowest id.
std::vector<ProcessId> ListProcessIds() {
  std::vector<ProcessId> ids;
  std::unique_ptr<DIR, DirClose> proc(::opendir("/proc"));
  if (!proc) return ids;
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    ProcessId id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error == std::errc() && end == name.data() + name.size() && id > 0) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Empty when the file cannot be read. A process that ends between the open and the
// read makes the read fail (ESRCH): that is an answer here, not an error.
std::string ReadSmallFile(const std::string& path) {
  return ReadWholeFile(path).value_or(std::string());
}

// The file name of the process's program (UTF-8): the target of /proc/<id>/exe when
// it may be read, else the first command-line argument, else the kernel's short
// name (comm, at most 15 bytes). Empty when the process has gone or has ended and
// waits to be reaped (a zombie has no program file and no command line left).
std::string ExecutableName(ProcessId id) {
  const std::string base = "/proc/" + std::to_string(id);
  char target[PATH_MAX];
  const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
    std::string_view path(target, static_cast<std::size_t>(length));
    // A program file replaced or removed while running is shown with this mark.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    return FileNameOf(path);
  }
  const std::string commandLine = ReadSmallFile(base + "/cmdline");
  const std::string first = commandLine.substr(0, commandLine.find('\0'));
  if (!first.empty()) return FileNameOf(first);
  const std::string stat = ReadSmallFile(base + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return {};
  std::string comm = ReadSmallFile(base + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

ProcessId FindProcessId(const Text& executableName, bool caseSensitive) {
  // Names on disk are UTF-8; only ASCII letters are folded, which UTF-8 allows
  // without touching multi-byte characters.
  std::string wanted = AnsiToUtf8(executableName);
  if (wanted.empty()) return 0;
  if (!caseSensitive) wanted = ToLowerAscii(wanted);
  for (const ProcessId id : ListProcessIds()) {
    std::string name = ExecutableName(id);
    if (!caseSensitive) name = ToLowerAscii(name);
    if (name == wanted) return id;
  }
  return 0;
}

bool ProcessExists(const Text& executableName, bool caseSensitive) {
  return FindProcessId(executableName, caseSensitive) != 0;
}

bool TerminateProcessById(std::optional<ProcessId> id) {
  const ProcessId target = id.value_or(CurrentProcessId());
  // Ids above INT_MAX would turn negative as pid_t, and kill() reads a negative id
  // as a process group (-1: every process we may signal).
  if (target == 0 || target > static_cast<ProcessId>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(target), SIGTERM) == 0;
}

ProcessId CurrentProcessId() {
  return static_cast<ProcessId>(::getpid());
}

}  // namespace bv
