#pragma once
// Starting a program of ours as a child, the way a user's shell would: standard
// input from /dev/null, standard output and error into files (or error into a
// terminal), every signal at its default and none blocked, and exactly the
// environment given.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bv::test {

struct ChildStreams {
  std::optional<std::string> outFile;  // none: outFd, else the test's own standard output
  int outFd = -1;                      // e.g. a pipe's write end
  std::optional<std::string> errFile;  // none: errFd, else the test's own
  int errFd = -1;                      // e.g. a pseudo-terminal's side
};

// argv[0] is the program's path. The process id, or -1 when it could not start.
pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const ChildStreams& streams);

// Waits for `pid`; its exit status, 128 + the signal when one ended it (as a shell
// says), or -1 when there was nothing to wait for.
int WaitForExit(pid_t pid);

}  // namespace bv::test
