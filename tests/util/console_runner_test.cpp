/*
 * Runs real child processes through RunConsoleCommand and checks the output, exit status and
 * timing that come back. The arguments of a run are a script that the helper program carries out
 * step by step, so a test decides what the child writes, how long it lives and how it ends. Time
 * limits far below the child's sleep show that a call returned early instead of waiting the child
 * out. Two tests put a further spawned program between themselves and the child, so that program
 * can be killed without ending the test run. The last tests count event-pump calls to check which
 * thread gets its window served.
 */
#include "util/console_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "build_paths.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "net/text.h"
#include "spawn_program.h"
#include "temp_folder.h"
#include "util/event_pump.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Text kHelper = test::build_paths::kConsoleHelper;

using test::TempFolder;

// A u8 literal is made of char8_t, which does not convert to char by itself, hence the cast;
// looking at the bytes through a char pointer is allowed by the language.
Text Cp936(const char8_t* utf8) {
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

// Used for failure messages only, so the blank left at the end does no harm: {"exit", "3"} gives
// "exit 3 ".
Text JoinTexts(const std::vector<Text>& texts) {
  Text joined;
  for (const Text& text : texts) joined += text + " ";
  return joined;
}

// Counts the event-processing calls; says whether the caller is on "its" thread.
class CountingPump : public EventPump {
 public:
  explicit CountingPump(bool onPumpThread) : onPumpThread_(onPumpThread) {}
  // Atomic, so the count stays right whichever thread makes the calls.
  std::atomic<int> pumped{0};

  void ProcessPendingEvents() override { ++pumped; }
  bool OnPumpThread() override { return onPumpThread_; }

 private:
  bool onPumpThread_;
};

TEST(RunConsoleCommandTest, CapturesOutputAndExitStatus) {
  struct Case {
    std::vector<Text> arguments;
    Text output;
    int exitStatus;
  };
  const Case cases[] = {
      // Both streams share one pipe, so the text keeps the order of the writes.
      {.arguments = {"out", "abc", "err", "def", "out", "ghi"},
       .output = "abcdefghi",
       .exitStatus = 0},
      {.arguments = {"exit", "0"}, .output = "", .exitStatus = 0},
      {.arguments = {"err", "fail", "exit", "3"}, .output = "fail", .exitStatus = 3},
      {.arguments = {"exit", "255"}, .output = "", .exitStatus = 255},
      // Zero bytes cannot be part of a text; only they are dropped.
      {.arguments = {"nul"}, .output = "ab", .exitStatus = 0},
  };
  for (const auto& c : cases) {
    const Result<ConsoleRun> result = RunConsoleCommand(kHelper, c.arguments);
    const Text steps = JoinTexts(c.arguments);
    ASSERT_TRUE(result) << steps << ": " << result.error().message;
    EXPECT_EQ(result->output, c.output) << steps;
    EXPECT_EQ(result->exitStatus, c.exitStatus) << steps;
  }
}

TEST(RunConsoleCommandTest, ProgramThatCannotStartGivesErrorNamingIt) {
  TempFolder folder;
  // The file exists but is created without execute permission, so this case fails for another
  // reason than the two missing programs.
  const Text notExecutable = folder.path() + "/data.txt";
  std::ofstream(notExecutable) << "not a program";
  for (const Text& program :
       {Text("/nonexistent/bvsave-missing"), Text("bvsave-missing-program"), notExecutable}) {
    const Result<ConsoleRun> result = RunConsoleCommand(program, {"x"});
    ASSERT_FALSE(result) << program;
    const Failure& failure = result.error();
    EXPECT_EQ(failure.kind, FailureKind::MediaTool) << program;
    EXPECT_EQ(failure.path, program);
    // The system's error number differs between the cases, so only its presence is checked; the
    // message must go on with " (" after the program's name.
    EXPECT_NE(failure.error, 0) << program;
    EXPECT_TRUE(StartsWith(failure.message, Texts().cannotStartProgram + program + " ("))
        << failure.message;
    // Asked beforehand, without starting anything, the answer is the same.
    const Result<void> startable = CanStartProgram(program);
    ASSERT_FALSE(startable) << program;
    EXPECT_EQ(startable.error().message, failure.message);
  }
  EXPECT_TRUE(CanStartProgram(kHelper));
  // A bare name has to be looked up on PATH here too, just as when it is run.
  EXPECT_TRUE(CanStartProgram("true"));
}

TEST(RunConsoleCommandTest, BareNameIsFoundOnPath) {
  const Result<ConsoleRun> result = RunConsoleCommand("true", {});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->exitStatus, 0);
}

TEST(RunConsoleCommandTest, OutputLargerThanThePipeIsCapturedWhole) {
  // 1048583 bytes, more than a Linux pipe holds by default. The child blocks in write until
  // somebody reads, so a runner that waited for the exit before reading would never return.
  constexpr std::size_t kSize = (1u << 20) + 7;
  const Result<ConsoleRun> result =
      RunConsoleCommand(kHelper, {"big", std::to_string(kSize), "err", "end"});
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->output.size(), kSize + 3);
  for (std::size_t i = 0; i < kSize; ++i)
    ASSERT_EQ(result->output[i], static_cast<char>('0' + i % 10)) << "at " << i;
  EXPECT_EQ(result->output.substr(kSize), "end");
}

TEST(RunConsoleCommandTest, KeepsOnlyTheLastBytesWhenAsked) {
  ConsoleOptions options;
  // 65536 bytes. The run of 1000 digits plus "end" makes 1003 and is kept whole; the one of
  // 3145728 digits makes 3145731 and is cut to the limit.
  options.keepLastBytes = 64 * 1024;
  for (const std::size_t size : {std::size_t{1000}, std::size_t{3} << 20}) {
    const Result<ConsoleRun> result =
        RunConsoleCommand(kHelper, {"big", std::to_string(size), "out", "end"}, options);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_EQ(result->output.size(), std::min<std::size_t>(size + 3, 64 * 1024)) << size;
    // The digit just before "end" shows that the tail was kept and not the head: 1000 digits end
    // in 999 % 10 = 9, so "9end", and 3145728 digits end in "7end".
    const char last = static_cast<char>('0' + (size - 1) % 10);
    EXPECT_TRUE(result->output.ends_with(std::string(1, last) + "end")) << size;
  }
  // Text seen early still counts after it was dropped.
  options.watchText = "start!";
  const Result<ConsoleRun> watched = RunConsoleCommand(
      kHelper, {"split", "start!", "big", std::to_string(std::size_t{1} << 20)}, options);
  ASSERT_TRUE(watched) << watched.error().message;
  EXPECT_TRUE(watched->sawWatchText);
  // The 1048576 digits that follow fill the kept 65536 bytes many times over, so the flag cannot
  // have come from searching the final output.
  EXPECT_FALSE(ContainsText(watched->output, "start!"));
  // Across reads (one byte a write), and not when only a piece of it came.
  options.watchText = "never";
  EXPECT_TRUE(RunConsoleCommand(kHelper, {"split", "a never b"}, options).value().sawWatchText);
  EXPECT_FALSE(RunConsoleCommand(kHelper, {"out", "neve"}, options).value().sawWatchText);
  // A cut inside a character moves on to the next whole one.
  options.watchText.clear();
  // The child writes two characters of three UTF-8 bytes each. The last four of the six bytes
  // would begin with the final byte of the first character, so three bytes remain, one whole
  // character. In code page 936 both characters would take four bytes and fit, so the limit counts
  // the child's bytes before conversion.
  options.keepLastBytes = 4;
  const Result<ConsoleRun> cut =
      RunConsoleCommand(kHelper, {"out", Utf8ToAnsi("\xE5\xA5\xBD\xE5\xA5\xBD")}, options);
  ASSERT_TRUE(cut) << cut.error().message;
  EXPECT_EQ(cut->output, Utf8ToAnsi("\xE5\xA5\xBD"));
}

TEST(RunConsoleCommandTest, ArgumentsReachTheProgramUnchangedAndNothingElseRuns) {
  TempFolder folder;
  const std::string marker1 = folder.path() + "/x";
  const std::string marker2 = folder.path() + "/y";
  // Had a shell seen these, it would have run the touch commands, expanded * and $HOME, stripped
  // quotes and lost the empty argument.
  const std::vector<Text> passed = {
      "with space",
      "\"double\" 'single'",
      "$(touch " + marker1 + ")",
      "`touch " + marker2 + "`",
      "; touch " + marker1,
      "| touch " + marker2,
      "*",
      "",
      "$HOME",
      "a\\b",
  };
  // The echo step prints each further argument on its own line, so the empty one shows up as an
  // empty line and a split or joined argument would shift the rest.
  std::vector<Text> arguments = {"echo"};
  arguments.insert(arguments.end(), passed.begin(), passed.end());
  Text expected;
  for (const Text& argument : passed) expected += argument + "\n";

  const Result<ConsoleRun> result = RunConsoleCommand(kHelper, arguments);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->output, expected);
  EXPECT_FALSE(std::filesystem::exists(marker1));
  EXPECT_FALSE(std::filesystem::exists(marker2));
}

TEST(RunConsoleCommandTest, ChineseTextsCrossAsUtf8AndComeBackAsSystemTexts) {
  const Text chinese = Cp936(u8"合成视频中");
  EXPECT_EQ(RunConsoleCommand(kHelper, {"echo", chinese}).value().output, chinese + "\n");
  // One byte per write: the reads end inside characters, which must still convert.
  EXPECT_EQ(RunConsoleCommand(kHelper, {"split", chinese}).value().output, chinese);
}

TEST(RunConsoleCommandTest, ReportsTheChildsIdWhenStarted) {
  int reported = 0;
  ConsoleOptions options;
  options.onStarted = [&reported](int pid) { reported = pid; };
  const Result<ConsoleRun> result = RunConsoleCommand(kHelper, {"pid"}, options);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_NE(reported, 0);
  // The child prints its own getpid, so equality also shows that the reported id belongs to the
  // program itself and not to a process in between.
  EXPECT_EQ(result->output, std::to_string(reported) + "\n");
}

TEST(RunConsoleCommandTest, StopEndsTheChildAndKeepsWhatItWrote) {
  struct Case {
    std::vector<Text> arguments;
    int exitStatus;
  };
  // A child ended by a signal reports 128 plus the signal's number, as shells do: 143 for SIGTERM
  // (15) and 137 for SIGKILL (9).
  const Case cases[] = {
      {{"out", "started", "sleep", "30000"}, 128 + SIGTERM},
      // A child that ignores the polite request is killed after the grace period.
      {{"ignore-term", "out", "started", "sleep", "30000"}, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    std::stop_source stop;
    // Declared after the stop source, so it is destroyed and joined first; its thread uses the
    // source by reference and must not outlive it.
    std::jthread stopper;
    ConsoleOptions options;
    options.stop = stop.get_token();
    options.onStarted = [&](int) {
      stopper = std::jthread([&stop] {
        // Leaves the child time to ignore SIGTERM and to write "started"; a stop that came sooner
        // could change both the output and the status.
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
      });
    };
    const auto begin = Clock::now();
    const Result<ConsoleRun> result = RunConsoleCommand(kHelper, c.arguments, options);
    ASSERT_TRUE(result) << result.error().message;
    // Covers the delay, the grace period and the kill, yet stays well below the 30 seconds the
    // child would sleep.
    EXPECT_LT(Clock::now() - begin, 10s);
    EXPECT_EQ(result->output, "started");
    EXPECT_EQ(result->exitStatus, c.exitStatus);
  }
}

TEST(RunConsoleCommandTest, StopRequestedBeforehandEndsTheChildAtOnce) {
  std::stop_source stop;
  stop.request_stop();
  ConsoleOptions options;
  options.stop = stop.get_token();
  const auto begin = Clock::now();
  const Result<ConsoleRun> result = RunConsoleCommand(kHelper, {"sleep", "30000"}, options);
  EXPECT_LT(Clock::now() - begin, 10s);
  ASSERT_TRUE(result) << result.error().message;
  // A stop asked for early is no error: the child is still started, ended by SIGTERM and reported
  // like any other run.
  EXPECT_EQ(result->exitStatus, 128 + SIGTERM);
}

TEST(RunConsoleCommandTest, DescendantHoldingThePipeDoesNotHoldTheCall) {
  // The helper forks a process that holds standard output open for 20 seconds and itself exits
  // with 4 at once. Waiting for the end of the pipe would take those 20 seconds, so the call has
  // to go by the child's exit.
  const auto begin = Clock::now();
  const Result<ConsoleRun> result =
      RunConsoleCommand(kHelper, {"linger", "20000", "out", "done", "exit", "4"});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_LT(Clock::now() - begin, 10s);
  EXPECT_EQ(result->exitStatus, 4);
  // The first line is the id of the lingering process, needed below to kill it; what the helper
  // wrote afterwards must have been captured as well.
  const std::size_t newline = result->output.find('\n');
  ASSERT_NE(newline, Text::npos);
  EXPECT_EQ(result->output.substr(newline + 1), "done");
  ::kill(std::stoi(result->output.substr(0, newline)), SIGKILL);
}

// Whether process `pid` still runs: it exists and is not a zombie waiting to be
// reaped by whoever inherited it.
bool Running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The name in parentheses may itself contain blanks or a closing parenthesis, so the last one is
  // searched. In "12 (tool) S 1" the state letter S stands two places after it.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

// A program of ours that is killed (SIGKILL: no handler runs, nothing is cleaned
// up) takes its media tool with it: nothing goes on writing for nobody.
TEST(RunConsoleCommandTest, TheChildDiesWithTheProgramThatRanIt) {
  int ends[2];
  // With O_CLOEXEC the pipe's own descriptors are closed in any program that gets executed; the
  // spawned one receives the write end through streams.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  test::ChildStreams streams;
  streams.outFd = ends[1];
  const pid_t program =
      test::SpawnProgram({test::build_paths::kTiedChildHelper, kHelper, "sleep", "60000"},
                         {"PATH=" + std::string(std::getenv("PATH"))}, streams);
  ::close(ends[1]);
  ASSERT_GT(program, 0);
  std::string line;
  char c = 0;
  while (::read(ends[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(ends[0]);
  ASSERT_FALSE(line.empty());
  const int child = std::stoi(line);
  // Without this check a child that never ran would pass the final one.
  ASSERT_TRUE(Running(child));

  ::kill(program, SIGKILL);
  EXPECT_EQ(test::WaitForExit(program), 128 + SIGKILL);
  // The child's death follows that of its parent without anybody waiting for it, so it is polled
  // for up to five seconds.
  const auto begin = Clock::now();
  while (Running(child) && Clock::now() - begin < 5s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Running(child));
  // After a failed check the child would otherwise sleep on for up to a minute.
  if (Running(child)) ::kill(child, SIGKILL);
}

// The programs ignore SIGPIPE and block the stop signals for their own ends; a
// child starts with neither.
TEST(RunConsoleCommandTest, TheChildStartsWithDefaultSignals) {
  const TempFolder folder;
  const std::string out = folder.path() + "/out";
  test::ChildStreams streams;
  streams.outFile = out;
  const pid_t program =
      test::SpawnProgram({test::build_paths::kTiedChildHelper, kHelper, "signals"},
                         {"PATH=" + std::string(std::getenv("PATH"))}, streams);
  // Waiting for the exit first means the file is complete when it is read.
  ASSERT_EQ(test::WaitForExit(program), 0);
  std::ifstream file(out);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The leading newline ties the match to the start of a line and allows for other output before
  // it.
  EXPECT_NE(text.find("\nSIGPIPE default\nSIGINT unblocked\n"), std::string::npos) << text;
}

TEST(RunConsoleCommandTest, ProcessesWindowEventsOnlyOnTheWindowsThread) {
  CountingPump mine(true), other(false);
  ConsoleOptions options;
  options.events = &mine;
  ASSERT_TRUE(RunConsoleCommand(kHelper, {"sleep", "200"}, options));
  // At least three calls within 200 ms show that events are served while the child runs, not just
  // once before or after it.
  EXPECT_GE(mine.pumped.load(), 3);
  options.events = &other;
  ASSERT_TRUE(RunConsoleCommand(kHelper, {"sleep", "50"}, options));
  EXPECT_EQ(other.pumped.load(), 0);
}

TEST(WaitWithMessagesTest, UnitsMultiplyTheInterval) {
  struct Case {
    int interval;
    WaitUnit unit;
    std::chrono::milliseconds expected;
  };
  // Negative intervals count as zero. 1000 hours are 1000 * 3600000 = 3600000000 ms, above the
  // 2147483647 of a 32-bit int, so the product must be formed in a wider type.
  const Case cases[] = {
      {.interval = 1, .unit = WaitUnit::Milliseconds, .expected = 1ms},
      {.interval = 2, .unit = WaitUnit::Seconds, .expected = 2000ms},
      {.interval = 3, .unit = WaitUnit::Minutes, .expected = 180000ms},
      {.interval = 2, .unit = WaitUnit::Hours, .expected = 7200000ms},
      {.interval = 0, .unit = WaitUnit::Seconds, .expected = 0ms},
      {.interval = -5, .unit = WaitUnit::Milliseconds, .expected = 0ms},
      {.interval = 1000,
       .unit = WaitUnit::Hours,
       .expected = 3600000000ms},  // beyond what an int of milliseconds holds
  };
  for (const auto& c : cases)
    EXPECT_EQ(WaitDuration(c.interval, c.unit), c.expected)
        << c.interval << " unit " << static_cast<int>(c.unit);
}

TEST(WaitWithMessagesTest, WaitsAndKeepsTheWindowServedOnItsThread) {
  CountingPump mine(true), other(false);
  auto begin = Clock::now();
  WaitWithMessages(60, WaitUnit::Milliseconds, &mine);
  EXPECT_GE(Clock::now() - begin, 60ms);
  // Three calls within 60 ms mean the wait is cut into short pieces; one long sleep would leave
  // the window frozen.
  EXPECT_GE(mine.pumped.load(), 3);

  begin = Clock::now();
  WaitWithMessages(20, WaitUnit::Milliseconds, &other);
  // Off the window's thread the full time must still pass, only without any events being
  // processed.
  EXPECT_GE(Clock::now() - begin, 20ms);
  EXPECT_EQ(other.pumped.load(), 0);
}

TEST(PumpPendingInputTest, OnlyOnTheWindowsThread) {
  CountingPump mine(true), other(false);
  PumpPendingInput(&mine);
  PumpPendingInput(&other);
  // A null pump is allowed and does nothing.
  PumpPendingInput(nullptr);
  EXPECT_EQ(mine.pumped.load(), 1);
  EXPECT_EQ(other.pumped.load(), 0);
}

}  // namespace
}  // namespace bv
