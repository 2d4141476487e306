// Closing the window while workers are still using it: nothing may wait forever.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/qt/qt_window.h"
#include "gui_helpers.h"
#include "test_text.h"

namespace bv {
namespace {

using test::Ansi;

// A window whose shutdown handler stops a worker and waits for it, as the download
// starter does.
class ClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QtWindow>();
    WindowEvents events;
    events.shutdown = [this] {
      stop_ = true;
      if (worker_.joinable()) worker_.join();
      shutdownReturned_ = true;
    };
    window_->SetEvents(std::move(events));
    window_->show();
  }
  void TearDown() override {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }

  std::unique_ptr<QtWindow> window_;
  std::thread worker_;
  std::atomic<bool> stop_ = false;
  bool shutdownReturned_ = false;
};

TEST_F(ClosingTest, WorkerWaitingOnAMessageBoxGetsNoAndTheBoxCloses) {
  test::MessageBoxAnswerer answerer;
  answerer.Hold(true);
  std::atomic<int> answer = -1;
  WindowPort& port = window_->Port();
  worker_ = std::thread([&] {
    answer =
        static_cast<int>(port.ShowMessage(Ansi(u8"下载完成,是否打开视频"), MessageButtons::YesNo));
    // Later calls do not wait for the window any more.
    port.SetText(Control::StatusLabel, "x");
    if (port.GetText(Control::IdEdit).empty() && port.SelectedIndex(Control::KindCombo) == -1)
      answer = answer + 10;
  });
  // Closed while the box is up, as a quit from the desktop would.
  answerer.OnBox([this](QMessageBox*) { window_->close(); });
  ASSERT_TRUE(test::WaitUntil([this] { return shutdownReturned_; }));
  EXPECT_EQ(answer, static_cast<int>(MessageAnswer::No) + 10);
  EXPECT_TRUE(test::WaitUntil([] { return test::MessageBoxAnswerer::OpenBoxes().empty(); }));
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(ClosingTest, BusyWorkerIsReleasedWhileTheWindowWaitsForIt) {
  WindowPort& port = window_->Port();
  std::atomic<int> calls = 0;
  worker_ = std::thread([&] {
    // A transfer writing progress as fast as it can until it is told to stop.
    while (!stop_) {
      port.SetText(Control::StatusLabel, Ansi(u8"下载音频中...剩余 3MB"));
      port.SetProgressPosition(Control::ProgressBar,
                               port.ProgressPosition(Control::ProgressBar) + 1);
      ++calls;
    }
  });
  ASSERT_TRUE(test::WaitUntil([&] { return calls > 20; }));
  // The GUI thread blocks in the shutdown handler; the worker's next call must not
  // need it.
  window_->close();
  EXPECT_TRUE(shutdownReturned_);
}

}  // namespace
}  // namespace bv
