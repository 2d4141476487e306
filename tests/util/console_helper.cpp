// A small program the utility tests start. It runs its arguments as a list of
// steps, in order, writing with write(2) so nothing is held back in a buffer:
//   out TEXT       TEXT to standard output
//   err TEXT       TEXT to standard error
//   split TEXT     TEXT to standard output one byte per write, 2 ms apart
//   nul            "a", a zero byte and "b" to standard output
//   big N          N bytes of the repeating pattern "0123456789" to standard output
//   pid            its own process id and "\n" to standard output
//   sleep MS       sleeps MS milliseconds
//   ignore-term    ignores SIGTERM from now on
//   signals        how it found SIGPIPE and SIGINT: "SIGPIPE ignored|default" and
//                  "SIGINT blocked|unblocked", a line each, to standard output
//   linger MS      starts a child that keeps standard output open for MS
//                  milliseconds; prints the child's id and "\n"
//   fds-to FILE    writes where descriptors 0, 1 and 2 lead into FILE, one a line
//   exit CODE      exits with CODE
//   echo ...       every further argument on a line of its own, then exits 0

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) std::exit(90);
    done += static_cast<std::size_t>(n);
  }
}

void SleepMs(long ms) {
  usleep(static_cast<useconds_t>(ms) * 1000);
}

std::string FdTarget(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string("closed") : std::string(target, static_cast<std::size_t>(n));
}

// The steps without a value; false when `step` is none of them.
bool RunBareStep(const std::string& step) {
  if (step == "nul") {
    WriteAll(1, std::string("a\0b", 3));
  } else if (step == "pid") {
    WriteAll(1, std::to_string(getpid()) + "\n");
  } else if (step == "ignore-term") {
    signal(SIGTERM, SIG_IGN);
  } else if (step == "signals") {
    struct sigaction pipe {};
    sigaction(SIGPIPE, nullptr, &pipe);
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    WriteAll(1, std::string("SIGPIPE ") + (pipe.sa_handler == SIG_IGN ? "ignored" : "default") +
                    "\nSIGINT " + (sigismember(&mask, SIGINT) ? "blocked" : "unblocked") + "\n");
  } else {
    return false;
  }
  return true;
}

// The steps that take a value; the exit status when the step ends the program.
std::optional<int> RunValueStep(const std::string& step, const char* value) {
  if (step == "out") {
    WriteAll(1, value);
  } else if (step == "err") {
    WriteAll(2, value);
  } else if (step == "split") {
    for (const char* p = value; *p != '\0'; ++p) {
      WriteAll(1, std::string(1, *p));
      SleepMs(2);
    }
  } else if (step == "big") {
    const long size = std::atol(value);
    std::string data;
    for (long k = 0; k < size; ++k) data.push_back(static_cast<char>('0' + k % 10));
    WriteAll(1, data);
  } else if (step == "sleep") {
    SleepMs(std::atol(value));
  } else if (step == "linger") {
    const pid_t child = fork();
    if (child == 0) {
      SleepMs(std::atol(value));
      _exit(0);
    }
    WriteAll(1, std::to_string(child) + "\n");
  } else if (step == "fds-to") {
    // Written aside and renamed, so a reader never sees half of it.
    const std::string partial = std::string(value) + ".part";
    {
      std::ofstream out(partial);
      out << FdTarget(0) << "\n" << FdTarget(1) << "\n" << FdTarget(2) << "\n";
    }
    std::rename(partial.c_str(), value);
  } else if (step == "exit") {
    return std::atoi(value);
  } else {
    std::fprintf(stderr, "console_helper: unknown step %s\n", step.c_str());
    return 99;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    if (step == "echo") {
      for (int j = i + 1; j < argc; ++j) WriteAll(1, std::string(argv[j]) + "\n");
      return 0;
    }
    if (RunBareStep(step)) continue;
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    ++i;  // every other step takes one value
    if (const std::optional<int> status = RunValueStep(step, value)) return *status;
  }
  return 0;
}
