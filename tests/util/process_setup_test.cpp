// What both programs set up first: not dumpable (no core file, no other process
// of the user reading the login cookie out of /proc/<pid>/mem or environ), and
// SIGPIPE ignored.
#include "util/process_setup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bv {
namespace {

TEST(PrepareProcessTest, NotDumpableAndSigpipeIgnored) {
  // In a child of its own: the test process itself stays as it was.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) ::_exit(10);  // the state before
    PrepareProcess();
    struct sigaction pipe {};
    ::sigaction(SIGPIPE, nullptr, &pipe);
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(11);
    if (pipe.sa_handler != SIG_IGN) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: dumpable already off, 11: still dumpable, "
                                       "12: SIGPIPE not ignored";
}

}  // namespace
}  // namespace bv
