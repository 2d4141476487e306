#pragma once
// Running a console program and capturing what it writes.
//
// The program is started (fork and exec) from a path and an argument vector, never
// through a shell, so no argument can change what runs. It dies with the thread
// that runs it, so with this program: killed, crashed or ended, it leaves no media
// tool writing behind it. Standard output and
// standard error share one pipe and arrive in the order written; standard input is
// /dev/null. Arguments and the program path are system texts, converted to UTF-8
// at the call; the captured output is converted from UTF-8 to a system text.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/text.h"

namespace bv {

class EventPump;

// What a program that was started did.
struct ConsoleRun {
  Text output;          // everything the program wrote, in arrival order
  int exitStatus = -1;  // exit code; 128 + signal number when killed; -1 when not reaped
  bool sawWatchText = false;  // ConsoleOptions::watchText appeared in the output
};

struct ConsoleOptions {
  // Told the child's process id right after it started (e.g. to end it later).
  std::function<void(int pid)> onStarted;
  // When stop is requested the child is sent SIGTERM (then SIGKILL) and the call
  // returns what was captured so far.
  std::stop_token stop;
  // Queue whose pending events are processed while waiting (only on its thread).
  EventPump* events = nullptr;
  // When set, only the last this many bytes of the output are kept (cut at a
  // character boundary), however much the program writes.
  std::optional<std::size_t> keepLastBytes;
  // When not empty: looked for in the whole output as it arrives, also in what
  // keepLastBytes drops (ConsoleRun::sawWatchText).
  std::string watchText;
};

// Runs `program` (a path, or a name looked up on PATH) with `arguments` (argv[1..])
// and returns after the program has ended and everything it wrote has been read. A
// descendant that still holds the pipe open is not waited for. Zero bytes in the
// output are dropped (texts hold none). A program that cannot be started is a
// FailureKind::MediaTool failure whose message (a system text) names it, with the
// program as its path and the errno of the call that failed.
Result<ConsoleRun> RunConsoleCommand(const Text& program, const std::vector<Text>& arguments,
                                     const ConsoleOptions& options = {});

// Whether `program` (a path, or a name looked up on PATH as RunConsoleCommand
// does) names a file that can be started; when not, the failure RunConsoleCommand
// would give. Starts nothing.
Result<void> CanStartProgram(const Text& program);

// Lets the queue handle the events already waiting, when called on its thread.
void PumpPendingInput(EventPump* events);

enum class WaitUnit : int { Milliseconds = 0, Seconds = 1, Minutes = 2, Hours = 3 };

// The length of a wait of `interval` units (0 for a negative interval).
std::chrono::milliseconds WaitDuration(int interval, WaitUnit unit);

// Waits for `interval` units, keeping the queue's events processed when called on
// the queue's thread.
void WaitWithMessages(int interval, WaitUnit unit = WaitUnit::Milliseconds,
                      EventPump* events = nullptr);

// Starts `program` with `arguments` detached (not waited for, not a child that
// must be reaped). A MediaTool failure with the errno of the step that failed
// (the exec's own when the program could not be run) when it could not be started.
Result<void> StartDetached(const Text& program, const std::vector<Text>& arguments);

}  // namespace bv
