#include "private_keyring.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace bv::test {
namespace {

// Starts `argv` with stdin from `stdinFd` (or /dev/null), stdout into `stdoutFd`
// (or /dev/null) and stderr to /dev/null; -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  char folder[] = "/tmp/bvsave-keyring-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  home_ = folder;
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);

  int address[2];
  if (pipe2(address, O_CLOEXEC) != 0) return;
  bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, address[1]);
  close(address[1]);
  std::string line;
  char c = 0;
  while (bus_ > 0 && read(address[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(address[0]);
  if (line.empty()) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);

  // --unlock reads the password of the login keyring from stdin and creates it.
  int password[2];
  if (pipe2(password, O_CLOEXEC) != 0) return;
  keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   password[0], -1);
  close(password[0]);
  const std::string secret = "test-keyring";
  const bool written =
      write(password[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  close(password[1]);
  running_ = keyring_ > 0 && written;
}

PrivateKeyring::~PrivateKeyring() {
  Stop(keyring_);
  Stop(bus_);
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

}  // namespace bv::test
