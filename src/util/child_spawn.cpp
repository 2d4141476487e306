#include "child_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/unique_fd.h"

namespace bv {
namespace {

[[noreturn]] void ReportAndExit(int reportFd, int error) {
  [[maybe_unused]] const ssize_t ignored = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// A copy of `fd` at 3 or above, so that putting the child's streams in place at 0,
// 1 and 2 never closes one of the sources first.
UniqueFd AboveStandardStreams(int fd) {
  return UniqueFd(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// Blocks every signal of the calling thread while it lives: a child forked
// meanwhile runs none of this program's handlers before it has reset them.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void BecomeProgram(const char* file, char* const* argv, char* const* environment,
                                pid_t parent, int input, int output, int reportFd) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(reportFd, errno);
  // The parent may have died before the signal was asked for: then nobody sends it.
  if (::getppid() != parent) ::_exit(127);
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      ::dup2(output, STDERR_FILENO) < 0)
    ReportAndExit(reportFd, errno);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(file, argv, environment);
  ReportAndExit(reportFd, errno);
}

}  // namespace

std::string ResolveProgramFile(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = folders.find(':', start);
    std::string folder = folders.substr(start, colon == std::string::npos ? colon : colon - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

SpawnedChild SpawnTiedChild(const std::string& file, char* const* argv, int outputFd) {
  UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!input) return {-1, errno};
  input = AboveStandardStreams(input.get());
  const UniqueFd output = AboveStandardStreams(outputFd);
  int ends[2];
  if (!input || !output || ::pipe2(ends, O_CLOEXEC) != 0) return {-1, errno};
  // The child writes errno here when it cannot become the program; a successful
  // exec closes it.
  UniqueFd reportRead(ends[0]);
  UniqueFd reportWrite(ends[1]);
  char* const* const environment = environ;
  const pid_t parent = ::getpid();

  pid_t pid = -1;
  {
    const AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0)
      BecomeProgram(file.c_str(), argv, environment, parent, input.get(), output.get(),
                    reportWrite.get());
  }
  if (pid < 0) return {-1, errno};
  reportWrite.reset();

  int error = 0;
  ssize_t got;
  do {
    got = ::read(reportRead.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {pid, 0};
  // It never became the program: reap what is left of it.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {-1, got == static_cast<ssize_t>(sizeof error) && error != 0 ? error : ECHILD};
}

}  // namespace bv
