/*
 * Launches a child with posix_spawn and turns its end into one number. SpawnProgram collects the
 * stream redirections in FileActions, adds the signal settings and passes the caller's environment
 * instead of its own. The pid it returns is for WaitForExit, which also reaps the child; a failed
 * spawn's -1 can be passed there too and comes back as -1.
 */
#include "spawn_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace bv::test {
namespace {

// The file actions of one spawn, released whatever happens.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // The mode 0600 counts only when the flags include O_CREAT and the file is new.
  void Open(int fd, const std::string& path, int flags) {
    ::posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0600);
  }
  void Dup(int from, int to) { ::posix_spawn_file_actions_adddup2(&actions_, from, to); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The pointers lead into the strings of `texts`, which must outlive them and stay unchanged; the
// closing null is how posix_spawn finds the end of the list.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const ChildStreams& streams) {
  if (argv.empty()) return -1;
  constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_TRUNC;
  // The child carries the actions out in the order added, so an errFd of 1 means its standard
  // output as already redirected.
  FileActions actions;
  actions.Open(0, "/dev/null", O_RDONLY);
  if (streams.outFile)
    actions.Open(1, *streams.outFile, kWriteFlags);
  else if (streams.outFd >= 0)
    actions.Dup(streams.outFd, 1);
  if (streams.errFile)
    actions.Open(2, *streams.errFile, kWriteFlags);
  else if (streams.errFd >= 0)
    actions.Dup(streams.errFd, 2);
  // Copies, because posix_spawn takes pointers to non-const char and the caller's strings are
  // const.
  std::vector<std::string> args = argv, env = environment;
  const std::vector<char*> argPointers = NullTerminated(args);
  const std::vector<char*> envPointers = NullTerminated(env);
  // Signals as a login shell leaves them to a program: default dispositions (the
  // test runner may ignore SIGPIPE, which the child would inherit) and none blocked.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argPointers[0], actions.get(), &attributes,
                                    argPointers.data(), envPointers.data());
  ::posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGTERM (15) gives 143.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace bv::test
