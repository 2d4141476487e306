/*
 * Starts real processes from a copy of a helper program and checks how they are found by file name
 * and ended by id. The fixture makes the copy before each test; Start spawns it and notes the id
 * in started_, and Reap or, at the latest, TearDown collects it. Lookups run while the child is
 * alive, ended but unreaped, or gone, so the point at which a test reaps decides what it proves.
 * One test churns short-lived processes from several threads and stays clear of started_.
 */
#include "util/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.h"
#include "temp_folder.h"

namespace bv {
namespace {

using test::TempFolder;

// A copy of the helper program under an upper-case name of this test process's own,
// so suites running side by side do not see each other's processes.
class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    // With a five-digit process id the name has 17 characters, more than the 15 the kernel's short
    // process name holds, so a lookup by the short name alone would miss it.
    name_ = "FFMPEG-TEST-" + std::to_string(::getpid());
    program_ = folder_.path() + "/" + name_;
    std::filesystem::copy_file(test::build_paths::kConsoleHelper, program_);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  void TearDown() override {
    // Ids in started_ have not been reaped, so the kernel cannot have given them to another
    // process. SIGKILL cannot be ignored, which keeps the wait short.
    for (const pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Starts the copy with the given steps; the test ends it (or TearDown does).
  pid_t Start(std::vector<std::string> steps) {
    // The pointers lead into program_ and the by-value steps, which both outlive the spawn call.
    std::vector<char*> argv = {program_.data()};
    for (std::string& step : steps) argv.push_back(step.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    started_.push_back(pid);
    return pid;
  }

  void Reap(pid_t pid, int* status = nullptr) {
    ::waitpid(pid, status, 0);
    // Once reaped, the id may be reused; left in the list, it would make TearDown kill a stranger.
    std::erase(started_, pid);
  }

  TempFolder folder_;
  std::string name_;
  std::string program_;
  std::vector<pid_t> started_;
};

TEST_F(ProcessesTest, FindsTheProgramByFileNameIgnoringCaseUnlessAsked) {
  const pid_t pid = Start({"sleep", "30000"});
  const Text lower = ToLowerAscii(name_);
  struct Case {
    Text name;
    bool caseSensitive;
    bool found;
  };
  // The name with an added "x" must not match as a mere prefix, and the full path must not match
  // because only the file name counts.
  const Case cases[] = {
      {.name = lower, .caseSensitive = false, .found = true},
      {.name = name_, .caseSensitive = false, .found = true},
      {.name = name_, .caseSensitive = true, .found = true},
      {.name = lower, .caseSensitive = true, .found = false},
      {.name = lower + "x", .caseSensitive = false, .found = false},
      {.name = program_, .caseSensitive = false, .found = false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindProcessId(c.name, c.caseSensitive), c.found ? static_cast<ProcessId>(pid) : 0)
        << c.name << " caseSensitive=" << c.caseSensitive;
    EXPECT_EQ(ProcessExists(c.name, c.caseSensitive), c.found)
        << c.name << " caseSensitive=" << c.caseSensitive;
  }
}

TEST_F(ProcessesTest, TwoOfTheSameNameGiveTheLowerId) {
  const pid_t first = Start({"sleep", "30000"});
  const pid_t second = Start({"sleep", "30000"});
  // Ids can wrap around, so the second process may have the lower one; hence the minimum rather
  // than the first.
  EXPECT_EQ(FindProcessId(name_), static_cast<ProcessId>(std::min(first, second)));
}

TEST_F(ProcessesTest, NoMatchGivesZero) {
  EXPECT_EQ(FindProcessId(name_), 0u);
  EXPECT_FALSE(ProcessExists(name_));
  EXPECT_EQ(FindProcessId(""), 0u);
}

TEST_F(ProcessesTest, EndedButNotYetReapedProcessIsNotListed) {
  // A short name, which the kernel's short process name (15 bytes) holds whole.
  const std::string shortName = "FFZ" + std::to_string(::getpid() % 100000);
  // Start runs whatever program_ names, so it is pointed at the short-named copy first.
  program_ = folder_.path() + "/" + shortName;
  std::filesystem::copy_file(test::build_paths::kConsoleHelper, program_);
  std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  const pid_t pid = Start({"exit", "0"});
  siginfo_t info{};
  // WNOWAIT waits for the exit but leaves the child unreaped, so it still has its entry in the
  // process table during the lookup.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(FindProcessId(shortName), 0u);
  Reap(pid);
}

TEST_F(ProcessesTest, TerminateEndsTheProcessWithTheGivenId) {
  const pid_t pid = Start({"sleep", "30000"});
  EXPECT_TRUE(TerminateProcessById(static_cast<ProcessId>(pid)));
  int status = 0;
  // Reaping comes before the checks below: an ended but unreaped process still accepts signals, so
  // the second terminate would succeed.
  Reap(pid, &status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(ProcessExists(name_));
  // Gone now, so there is nobody to signal.
  EXPECT_FALSE(TerminateProcessById(static_cast<ProcessId>(pid)));
  // To kill(), 0 means the caller's whole process group, this test included, so it must be refused
  // as an id.
  EXPECT_FALSE(TerminateProcessById(0));
}

// Processes that end while the list is read: a file of theirs that was opened
// becomes unreadable (ESRCH) before the read. The listing passes over them.
TEST_F(ProcessesTest, AListingWhileProcessesComeAndGoPassesOverTheGoneOnes) {
  std::atomic<bool> done = false;
  // Spawns directly instead of through Start, since started_ has no lock and four threads run this
  // at once. Each round reaps its own child.
  const auto churn = [&] {
    char exitStep[] = "exit";
    char zero[] = "0";
    char* argv[] = {program_.data(), exitStep, zero, nullptr};
    while (!done) {
      pid_t pid = 0;
      if (::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv, environ) == 0)
        ::waitpid(pid, nullptr, 0);
    }
  };
  std::vector<std::thread> churning;
  for (int i = 0; i < 4; ++i) churning.emplace_back(churn);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int listings = 0;
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_NO_THROW(FindProcessId(name_));
    ++listings;
  }
  // Must be set before the joins, or the threads would loop forever.
  done = true;
  for (std::thread& thread : churning) thread.join();
  EXPECT_GT(listings, 0);
}

TEST(TerminateProcessByIdTest, WithoutIdEndsTheCallingProcess) {
  // The call runs in a child process that gtest makes, so the signal does not end the test run.
  EXPECT_EXIT(TerminateProcessById(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace bv
