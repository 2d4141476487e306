// How the window takes a job's end: a job that broke off shows its cause in the
// status line and a message box; every other end has shown what it had to already.
#include "app/window_job_observer.h"

#include <gtest/gtest.h>

#include "fake_window.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

TEST(WindowJobObserverTest, OnlyABrokenJobIsToldAtItsEnd) {
  const Text cause = Texts().internalError + "the observer broke";
  struct Case {
    const char* name;
    JobResult result;
    bool told;
  };
  const Case cases[] = {
      {.name = "broke off", .result = JobFailed(FailureKind::Internal, cause), .told = true},
      {.name = "done", .result = FinishedOutput(JobEnd::Done, "/v/a.mp4"), .told = false},
      {.name = "skipped", .result = FinishedOutput(JobEnd::Skipped, "/v/a.mp4"), .told = false},
      {.name = "stopped", .result = JobFailed(FailureKind::Stopped), .told = false},
      {.name = "network",
       .result = JobFailed(FailureKind::Network, Texts().downloadFailedNetwork),
       .told = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    WindowJobObserver observer(window);
    observer.Finished(c.result);
    EXPECT_EQ(window.MessageTexts(), c.told ? std::vector<Text>{cause} : std::vector<Text>{});
    EXPECT_EQ(window.StatusTexts(), c.told ? std::vector<Text>{cause} : std::vector<Text>{});
  }
}

}  // namespace
}  // namespace bv::test
