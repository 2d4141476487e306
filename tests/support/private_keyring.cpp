#include "private_keyring.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "poll_until.h"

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

// A session bus that starts no services on demand. With the system's service
// files, the first call to the secret service (the readiness probe below, or a
// test) could have the bus start a keyring daemon of its own, without the login
// collection; that daemon would take the name before ours and outlive the test.
bool WriteBusConfig(const std::string& path, const std::string& socketFolder) {
  std::ofstream out(path);
  out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir="
      << socketFolder
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  out.close();
  return static_cast<bool>(out);
}

// True when `argv` ran and exited with status 0.
bool Succeeds(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, -1, -1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The daemon claims its bus name and creates the login collection some time after
// it has read the password; a store before then fails with "Object does not
// exist". Asks the bus for the collection until it answers.
bool LoginCollectionAnswers(std::chrono::seconds patience) {
  const std::vector<std::string> ask = {
      "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
      "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
      "string:org.freedesktop.Secret.Collection", "string:Locked"};
  return PollUntil([&ask] { return Succeeds(ask); }, patience);
}

// Starts gnome-keyring-daemon on the session bus; -1 when it could not be started.
// --unlock reads the password of the login keyring from stdin and creates it.
pid_t StartKeyringDaemon() {
  int password[2];
  if (pipe2(password, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(
      {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, password[0], -1);
  close(password[0]);
  const std::string secret = "test-keyring";
  const bool written =
      write(password[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  close(password[1]);
  if (pid > 0 && !written) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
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

  const std::string config = home_ + "/session-bus.conf";
  if (!WriteBusConfig(config, home_)) return;
  int address[2];
  if (pipe2(address, O_CLOEXEC) != 0) return;
  bus_ = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, -1,
               address[1]);
  close(address[1]);
  std::string line;
  char c = 0;
  while (bus_ > 0 && read(address[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(address[0]);
  if (line.empty()) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);

  keyring_ = StartKeyringDaemon();
  running_ = keyring_ > 0 && LoginCollectionAnswers(std::chrono::seconds(30));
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
