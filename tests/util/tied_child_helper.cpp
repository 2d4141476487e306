// Stands for a program of ours that runs a media tool: starts the program in its
// arguments through RunConsoleCommand (with SIGPIPE ignored and SIGINT blocked, as
// the programs have them), prints the child's process id as soon as it runs, and
// waits for it. The tests kill this helper and look at the child.
//   tied_child_helper PROGRAM [ARGUMENT ...]

#include <signal.h>

#include <cstdio>
#include <vector>

#include "util/console_runner.h"
#include "util/process_setup.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bv::PrepareProcess();
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, nullptr);
  const std::vector<bv::Text> arguments(argv + 2, argv + argc);
  bv::ConsoleOptions options;
  options.onStarted = [](int pid) {
    std::printf("%d\n", pid);
    std::fflush(stdout);
  };
  const bv::Result<bv::ConsoleRun> result = bv::RunConsoleCommand(argv[1], arguments, options);
  std::fputs(result ? result->output.c_str() : result.error().message.c_str(), stdout);
  return result ? 0 : 1;
}
