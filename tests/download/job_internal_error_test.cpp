// A job that breaks off (an exception from anywhere inside it) ends as an internal
// error that says what broke, never as a stop nobody asked for; it keeps the ranges
// in place like a stopped job, so the next run goes on from there.
#include <gtest/gtest.h>

#include <stdexcept>

#include "download/job_flow.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

// Breaks at the second range's status, as a fault anywhere in the job would.
class BreakingObserver : public RecordingObserver {
 public:
  void SetStatus(const Text& text) override {
    if (StartsWith(text, Texts().downloadingVideo) && ++rangeStatuses_ == 2)
      throw std::runtime_error("the observer broke");
    RecordingObserver::SetStatus(text);
  }

 private:
  int rangeStatuses_ = 0;
};

class JobInternalErrorTest : public DownloadTest {};

TEST_F(JobInternalErrorTest, ABrokenJobIsAnInternalErrorWithItsCause) {
  VideoItem video = SimpleVideo("1broken", "broken");
  video.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(video);
  state.settings.connections = 1;
  PrepareRequest("1broken", 1, 1);  // 64: H.264, the stream of several ranges

  BreakingObserver breaking;
  const JobResult result = RunDownloadJob(Request(), breaking, {});
  EXPECT_EQ(FailedWith(result), FailureKind::Internal);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, Texts().internalError + "the observer broke");
  ASSERT_TRUE(breaking.Result());
  EXPECT_EQ(FailedWith(*breaking.Result()), FailureKind::Internal);
  ASSERT_FALSE(*breaking.Result());
  EXPECT_EQ(breaking.Result()->error().message, result.error().message);
  EXPECT_TRUE(FileNames(OutputDir()).empty());
  EXPECT_EQ(KeptForResume(CacheDir()), ResumeFiles("broken", false));
  EXPECT_FALSE(RecordedInPlace(CacheDir(), "video").empty());

  // The next run goes on from the ranges in place and finishes.
  observer.SetYesNoAnswer(false);
  RunJob();
  ASSERT_TRUE(observer.Result());
  EXPECT_TRUE(MadeOutput(*observer.Result()))
      << AnsiToUtf8(observer.Result()->has_value() ? Text() : observer.Result()->error().message);
  EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{"broken.mp4"});
}

}  // namespace
}  // namespace bv::test
