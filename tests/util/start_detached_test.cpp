// Programs started detached: not our children, with the null device for their
// standard streams, and a start that fails says why.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_paths.h"
#include "net/text.h"
#include "poll_until.h"
#include "temp_folder.h"
#include "util/console_runner.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

const Text kHelper = test::build_paths::kConsoleHelper;

TEST(StartDetachedTest, StartsProgramWithNullStreamsAndLeavesNoChild) {
  TempFolder folder;
  const std::string report = folder.path() + "/fds";
  const Result<void> started = StartDetached(kHelper, {"fds-to", report});
  ASSERT_TRUE(started) << started.error().message;
  // The program is not our child: nothing is left to reap.
  errno = 0;
  // With WNOHANG a child still running would give 0 and an ended one its id; -1 with ECHILD means
  // there is no child at all.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // A program that is not our child cannot be waited for, so its report file is the sign that it
  // ran.
  ASSERT_TRUE(test::PollUntil([&] { return std::filesystem::exists(report); }, 5s));
  std::ifstream in(report);
  std::string line;
  // The report has one line per descriptor, in the order 0, 1, 2: input, output, error.
  for (int fd = 0; fd < 3; ++fd) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "/dev/null") << "descriptor " << fd;
  }
}

TEST(StartDetachedTest, ProgramThatCannotStartSaysWhy) {
  TempFolder folder;
  const Text notExecutable = folder.path() + "/data.txt";
  // A file created by a stream gets no execute permission, so it exists but starting it gives
  // EACCES, not ENOENT.
  std::ofstream(notExecutable) << "not a program";
  const struct {
    Text program;
    int error;
  } cases[] = {{"/nonexistent/bvsave-missing", ENOENT},
               {"bvsave-missing-program", ENOENT},
               {notExecutable, EACCES},
               {Text(), ENOENT}};
  // The error has to carry the errno of the failed start and the program exactly as it was passed
  // in, even when that is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const Result<void> started = StartDetached(c.program, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, FailureKind::MediaTool);
    EXPECT_EQ(started.error().error, c.error);
    EXPECT_EQ(started.error().path, c.program);
  }
}

}  // namespace
}  // namespace bv
