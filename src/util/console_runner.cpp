#include "util/console_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "child_spawn.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "util/event_pump.h"
#include "util/unique_fd.h"

namespace bv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a child asked to stop may take before it is killed.
constexpr auto kStopGrace = 2s;
// Slice in which a wait on a queue's thread handles its events.
constexpr auto kPumpSlice = 10ms;

// argv for exec: the strings are owned here, the pointer array ends with null.
class ArgumentVector {
 public:
  ArgumentVector(const std::string& program, const std::vector<Text>& arguments) {
    strings_.push_back(program);
    for (const Text& argument : arguments) strings_.push_back(AnsiToUtf8(argument));
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

Unexpected StartFailure(const Text& program, int error) {
  return Fail(FailureKind::MediaTool,
              Texts().cannotStartProgram + program + " (" +
                  Utf8ToAnsi(std::generic_category().message(error)) + ")",
              program, error);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Blocks until the child has ended; its exit status, or -1 when it could not be
// reaped (someone else reaped it).
int Reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, 0);
    if (got == pid) return ExitStatusOf(status);
    if (got < 0 && errno != EINTR) return -1;
  }
}

// After a stop request: lets the child end by itself until `deadline`, then kills it.
int ReapWithDeadline(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return ExitStatusOf(status);
    if (got < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  return Reap(pid);
}

// What keepLastBytes and watchText ask of the captured output.
class OutputCapture {
 public:
  explicit OutputCapture(const ConsoleOptions& options)
      : keep_(options.keepLastBytes), watch_(options.watchText) {}

  // After each read: looks for the watch text in what is new, then drops what a
  // chatty program wrote too long ago to matter (only the end tells why it failed).
  void Look(std::string& raw) {
    if (!watch_.empty() && !sawWatchText) {
      sawWatchText = raw.find(watch_, searchFrom_) != std::string::npos;
      searchFrom_ = raw.size() >= watch_.size() ? raw.size() - watch_.size() + 1 : 0;
    }
    if (keep_ && raw.size() > 2 * *keep_) Drop(raw, raw.size() - *keep_);
  }

  void Finish(std::string& raw) {
    if (!keep_ || raw.size() <= *keep_) return;
    std::size_t cut = raw.size() - *keep_;
    // Starts at a whole UTF-8 character: continuation bytes are 10xxxxxx.
    while (cut < raw.size() && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) ++cut;
    Drop(raw, cut);
  }

  bool sawWatchText = false;

 private:
  void Drop(std::string& raw, std::size_t count) {
    raw.erase(0, count);
    searchFrom_ = searchFrom_ > count ? searchFrom_ - count : 0;
  }

  std::optional<std::size_t> keep_;
  std::string_view watch_;
  std::size_t searchFrom_ = 0;
};

// Appends what one read gives; false at end of data or on a read error.
bool ReadOnce(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

// Takes everything already in the pipe without waiting for more.
void ReadAvailable(int fd, std::string& out) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !ReadOnce(fd, out)) return;
  }
}

// Called through syscall(): this C library's <sys/pidfd.h> lacks C++ linkage.
int OpenProcessFd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

// How the watch over a started child ended.
struct WatchEnd {
  bool childEnded = false;
  bool sawWatchText = false;
  bool stopping = false;  // a stop was asked for; the child got SIGTERM
  Clock::time_point killDeadline;
};

// The descriptors one round of the watch waits on.
struct WatchPoll {
  pollfd entries[3];
  nfds_t count = 0;
  int pipeIndex = -1, exitIndex = -1;
  int timeout = -1;

  int Add(int fd) {
    entries[count] = {fd, POLLIN, 0};
    return static_cast<int>(count++);
  }
  bool Ready(int index) const { return index >= 0 && entries[index].revents != 0; }
  void Tighten(int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); }
};

// Reads the child's output into `raw` until the pipe ends and the child has ended,
// or until a stop's grace runs out.
WatchEnd WatchChild(pid_t pid, int readFd, const ConsoleOptions& options, std::string& raw) {
  // A stop request wakes the blocking poll through this counter.
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const auto notify = [fd = wake.get()] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &one, sizeof one);
  };
  const std::stop_callback<decltype(notify)> onStop(options.stop, notify);
  // Readable once the child has ended. Without it (old kernels) the wait ends at
  // the pipe's end of data instead.
  UniqueFd childExit(OpenProcessFd(pid));

  const bool pump = options.events != nullptr && options.events->OnPumpThread();
  OutputCapture capture(options);
  WatchEnd end;
  bool pipeOpen = true;
  while (pipeOpen || (!end.childEnded && childExit)) {
    WatchPoll poll;
    if (pipeOpen) poll.pipeIndex = poll.Add(readFd);
    // Once stopping, the (never drained) counter is left out of the poll.
    if (!end.stopping && wake) poll.Add(wake.get());
    if (!end.childEnded && childExit) poll.exitIndex = poll.Add(childExit.get());
    if (pump) poll.Tighten(static_cast<int>(kPumpSlice.count()));
    if (!end.stopping && !wake && options.stop.stop_possible()) poll.Tighten(50);
    if (end.stopping) poll.Tighten(MillisecondsUntil(end.killDeadline));

    const int ready = ::poll(poll.entries, poll.count, poll.timeout);
    if (ready < 0 && errno != EINTR) break;
    if (pump) PumpPendingInput(options.events);

    if (!end.stopping && options.stop.stop_requested()) {
      ::kill(pid, SIGTERM);
      end.stopping = true;
      end.killDeadline = Clock::now() + kStopGrace;
    }
    if (ready > 0 && poll.Ready(poll.pipeIndex)) pipeOpen = ReadOnce(readFd, raw);
    if (ready > 0 && poll.Ready(poll.exitIndex)) {
      end.childEnded = true;
      // Everything the child wrote is in the pipe by now. A descendant that kept
      // the pipe open is not waited for.
      if (pipeOpen) ReadAvailable(readFd, raw);
      pipeOpen = false;
    }
    capture.Look(raw);
    if (end.stopping && Clock::now() >= end.killDeadline) break;
  }
  capture.Finish(raw);
  end.sawWatchText = capture.sawWatchText;
  return end;
}

}  // namespace

Result<ConsoleRun> RunConsoleCommand(const Text& program, const std::vector<Text>& arguments,
                                     const ConsoleOptions& options) {
  const std::string nativeProgram = AnsiToUtf8(program);
  if (nativeProgram.empty()) return StartFailure(program, ENOENT);

  // Close-on-exec, so no other child started meanwhile keeps the write end open.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return StartFailure(program, errno);
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);

  ArgumentVector argv(nativeProgram, arguments);
  const std::string file = ResolveProgramFile(nativeProgram);
  const SpawnedChild child =
      file.empty() ? SpawnedChild{-1, ENOENT} : SpawnTiedChild(file, argv.get(), writeEnd.get());
  // Only the child may hold the write end now, so the pipe reports its end.
  writeEnd.reset();
  if (child.pid < 0) return StartFailure(program, child.error);
  if (options.onStarted) options.onStarted(static_cast<int>(child.pid));

  std::string raw;
  const WatchEnd end = WatchChild(child.pid, readEnd.get(), options, raw);
  ConsoleRun result;
  result.exitStatus = end.stopping && !end.childEnded
                          ? ReapWithDeadline(child.pid, end.killDeadline)
                          : Reap(child.pid);
  result.sawWatchText = end.sawWatchText;
  // Texts hold no zero bytes; a child that writes some loses just those bytes. The
  // buffer is converted as a whole, so a character split between reads survives.
  std::erase(raw, '\0');
  result.output = Utf8ToAnsi(raw);
  return result;
}

void PumpPendingInput(EventPump* events) {
  if (events != nullptr && events->OnPumpThread()) events->ProcessPendingEvents();
}

std::chrono::milliseconds WaitDuration(int interval, WaitUnit unit) {
  std::int64_t multiplier = 1;
  switch (unit) {
    case WaitUnit::Seconds:
      multiplier = 1000;
      break;
    case WaitUnit::Minutes:
      multiplier = 60'000;
      break;
    case WaitUnit::Hours:
      multiplier = 3'600'000;
      break;
    default:
      break;
  }
  return std::chrono::milliseconds(std::max<std::int64_t>(0, interval * multiplier));
}

void WaitWithMessages(int interval, WaitUnit unit, EventPump* events) {
  const auto duration = WaitDuration(interval, unit);
  if (events == nullptr || !events->OnPumpThread()) {
    std::this_thread::sleep_for(duration);
    return;
  }
  // On the queue's thread the window (or whatever owns it) keeps handling its events.
  const auto deadline = Clock::now() + duration;
  for (;;) {
    events->ProcessPendingEvents();
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kPumpSlice));
  }
}

namespace {

[[noreturn]] void ReportAndExit(int reportFd, int error) {
  [[maybe_unused]] const ssize_t ignored = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// The start's end as the parent sees it: the middle process reaped, then the
// report pipe read to its end, which a successful exec closes without a word.
Result<void> DetachedStartOutcome(const Text& program, pid_t middle, int reportFd) {
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(reportFd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return StartFailure(program, errno);
  if (got > 0) return StartFailure(program, error);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Fail(FailureKind::MediaTool, Texts().cannotStartProgram + program, program);
  return {};
}

}  // namespace

Result<void> CanStartProgram(const Text& program) {
  const std::string nativeProgram = AnsiToUtf8(program);
  const std::string file =
      nativeProgram.empty() ? std::string() : ResolveProgramFile(nativeProgram);
  if (file.empty()) return StartFailure(program, ENOENT);
  // A path is taken as given by the lookup: it must name a program all the same,
  // and the reason told is the one the start itself would meet.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return StartFailure(program, errno);
  if (!S_ISREG(info.st_mode)) return StartFailure(program, EACCES);
  if (::access(file.c_str(), X_OK) != 0) return StartFailure(program, errno);
  return {};
}

Result<void> StartDetached(const Text& program, const std::vector<Text>& arguments) {
  const std::string nativeProgram = AnsiToUtf8(program);
  const std::string file =
      nativeProgram.empty() ? std::string() : ResolveProgramFile(nativeProgram);
  if (file.empty()) return StartFailure(program, ENOENT);

  ArgumentVector argv(nativeProgram, arguments);
  UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devNull) return StartFailure(program, errno);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return StartFailure(program, errno);
  // The grandchild writes errno here when exec fails; a successful exec closes it.
  UniqueFd reportRead(ends[0]);
  UniqueFd reportWrite(ends[1]);
  sigset_t none;
  sigemptyset(&none);
  char* const* const argvPointers = argv.get();
  char* const* const environment = environ;

  const pid_t middle = ::fork();
  if (middle < 0) return StartFailure(program, errno);
  if (middle == 0) {
    // The caller may have other threads: only async-signal-safe calls from here.
    if (::setsid() < 0) ReportAndExit(reportWrite.get(), errno);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) ReportAndExit(reportWrite.get(), errno);
    // The middle process ends at once, so the program is re-parented and never
    // becomes a zombie of ours.
    if (grandchild > 0) ::_exit(0);
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
      const int done =
          devNull.get() == target ? ::fcntl(target, F_SETFD, 0) : ::dup2(devNull.get(), target);
      if (done < 0) ReportAndExit(reportWrite.get(), errno);
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(file.c_str(), argvPointers, environment);
    ReportAndExit(reportWrite.get(), errno);
  }

  reportWrite.reset();
  return DetachedStartOutcome(program, middle, reportRead.get());
}

}  // namespace bv
