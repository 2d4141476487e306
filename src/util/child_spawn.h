#pragma once
// Starting a child program with fork and exec: what posix_spawn cannot do, the
// parent-death signal. Internal to the util module.

#include <sys/types.h>

#include <string>

namespace bv {

// The file execvp would run for `program`: a name with a "/" as it is, a bare name
// looked up on PATH. Empty when a bare name is found nowhere. Looked up before
// forking, because the lookup allocates, which a forked child must not.
std::string ResolveProgramFile(const std::string& program);

struct SpawnedChild {
  pid_t pid = -1;  // the child, when it started
  int error = 0;   // errno of the failed step otherwise (ENOENT: no such program)
};

// Starts `file` (a path) with `argv` (ending in null) and the current environment:
// standard input /dev/null, standard output and error `outputFd`, no blocked
// signals and every disposition at its default (whatever this program ignores or
// handles). Returns once the program runs (exec succeeded) or could not be started.
//
// The child is killed (SIGKILL) when the thread that started it ends, be it by the
// program's exit, a crash or SIGKILL: a media tool must not go on writing for a
// program that is gone. So the calling thread must outlive the child; a caller
// that waits for the child's end does.
SpawnedChild SpawnTiedChild(const std::string& file, char* const* argv, int outputFd);

}  // namespace bv
