// The window's operations as the actions and jobs use them, on the GUI thread and
// from worker threads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/qt/qt_window.h"
#include "app/window_texts.h"
#include "gui_helpers.h"
#include "net/system_texts.h"
#include "test_text.h"

namespace bv {
namespace {

using test::Ansi;

// Runs `work` on a thread of its own while this (the GUI) thread handles events,
// as the window's event loop would.
void RunOnWorker(const std::function<void()>& work) {
  // Written by the worker and polled by the GUI thread, hence atomic. It is set after `work` has
  // returned, so the wait cannot end while the work still needs this thread to carry out its
  // calls.
  std::atomic<bool> done = false;
  std::thread worker([&] {
    work();
    done = true;
  });
  const bool finished = test::WaitUntil([&] { return done.load(); });
  // Joined before the assertion: ASSERT_TRUE returns at once when it fails, and destroying a
  // std::thread that is still joinable ends the whole process.
  worker.join();
  ASSERT_TRUE(finished);
}

// Gives the bytes of a picture file, as a download would, by saving into memory. A format Qt
// cannot write here fails the expectation, which names the format.
Bytes EncodeImage(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

class QtWindowPortTest : public ::testing::Test {
 protected:
  QtWindow window_;
  // Taken from `window_`, which therefore has to stay declared above it.
  WindowPort& port_ = window_.Port();
};

// Each text is set and read back through the port, then cleared, so that an empty text is shown to
// replace the old one and not to be ignored.
TEST_F(QtWindowPortTest, TextsRoundTripAsSystemTexts) {
  const Text chinese = Ansi(u8"【中字】标题·第1话 “引号” 100%");
  for (Control control :
       {Control::TitleLabel, Control::StatusLabel, Control::IdEdit, Control::BvEdit}) {
    SCOPED_TRACE(std::string(ControlName(control)));
    port_.SetText(control, chinese);
    EXPECT_EQ(port_.GetText(control), chinese);
    port_.SetText(control, "");
    EXPECT_EQ(port_.GetText(control), "");
  }
  // The window shows the characters, not the code page 936 bytes.
  port_.SetText(Control::TitleLabel, Ansi(u8"标题"));
  // Read from the label itself: a round trip through the port alone would also succeed if both
  // directions made the same mistake.
  EXPECT_EQ(window_.ControlAs<QLabel>(Control::TitleLabel)->text(), QStringLiteral("标题"));
  EXPECT_EQ(port_.GetText(Control::ParseButton), WindowTexts::Get().parseButton);
}

TEST_F(QtWindowPortTest, ComboBoxSelectionFollowsTheWindowRules) {
  constexpr Control kQualities = Control::QualityCombo;
  auto* combo = window_.ControlAs<QComboBox>(kQualities);
  EXPECT_EQ(port_.SelectedIndex(kQualities), -1);
  // With an empty list even index 0 is out of range, so the request has to leave the selection at
  // -1.
  port_.SelectIndex(kQualities, 0);
  EXPECT_EQ(port_.SelectedIndex(kQualities), -1) << "no items";

  // Adding items selects nothing: "下载" must still find no choice after a lookup
  // that filled the list but failed before selecting.
  port_.AddItem(kQualities, Ansi(u8"高清 1080P"));
  port_.AddItem(kQualities, Ansi(u8"清晰 480P"));
  port_.AddItem(kQualities, Ansi(u8"流畅 360P"));
  // QComboBox on its own makes the first item added to an empty list the current one, so this
  // holds only if the port prevents or undoes that.
  EXPECT_EQ(port_.SelectedIndex(kQualities), -1);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(port_.ItemText(kQualities, 0), Ansi(u8"高清 1080P"));
  EXPECT_EQ(port_.ItemText(kQualities, 2), Ansi(u8"流畅 360P"));
  // Three items have the indexes 0 to 2; one past the end and -1 both give an empty text.
  EXPECT_EQ(port_.ItemText(kQualities, 3), "");
  EXPECT_EQ(port_.ItemText(kQualities, -1), "");

  // Pairs of the index asked for and the index expected afterwards. The order matters: 3 and 99
  // are out of range and must leave the 2 selected just before them in place, neither clearing the
  // selection nor moving it.
  const std::vector<std::pair<int, int>> selections = {{1, 1}, {0, 0}, {2, 2}, {3, 2}, {99, 2}};
  for (const auto& [index, expected] : selections) {
    port_.SelectIndex(kQualities, index);
    EXPECT_EQ(port_.SelectedIndex(kQualities), expected) << "select " << index;
    EXPECT_EQ(combo->currentIndex(), expected);
  }
  port_.AddItem(kQualities, Ansi(u8"4K"));
  EXPECT_EQ(port_.SelectedIndex(kQualities), 2) << "adding keeps the selection";

  port_.ClearItems(kQualities);
  EXPECT_EQ(port_.SelectedIndex(kQualities), -1);
  EXPECT_EQ(combo->count(), 0);
}

TEST_F(QtWindowPortTest, PicturesOfEveryCoverFormatFitTheBox) {
  QImage wide(400, 200, QImage::Format_RGB32);
  wide.fill(Qt::red);
  QImage tall(90, 358, QImage::Format_RGB32);
  tall.fill(Qt::blue);
  struct Case {
    const char* format;
    QImage image;
    QSize shown;
  };
  // The box is 134 by 179 and the shape of the picture is kept. 400x200 is limited by the width:
  // 200 * 134 / 400 = 67. 90x358 is limited by the height: 90 * 179 / 358 = 45.
  const std::vector<Case> cases = {
      {.format = "PNG", .image = wide, .shown = {134, 67}},
      {.format = "JPEG", .image = tall, .shown = {45, 179}},
      {.format = "WEBP", .image = wide, .shown = {134, 67}},
  };
  auto* picture = window_.ControlAs<QLabel>(Control::CoverPicture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    port_.SetPicture(Control::CoverPicture, EncodeImage(c.image, c.format));
    ASSERT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(picture->pixmap().size(), c.shown);
    // The picture itself, not a blank of the right size (lossy formats shift the
    // colour a little).
    const QColor centre =
        picture->pixmap().toImage().pixelColor(c.shown.width() / 2, c.shown.height() / 2);
    // The pictures are filled with one colour, so any pixel of the original can be compared with
    // the centre of the shown one.
    const QColor original = c.image.pixelColor(0, 0);
    EXPECT_NEAR(centre.red(), original.red(), 16);
    EXPECT_NEAR(centre.blue(), original.blue(), 16);
  }
}

TEST_F(QtWindowPortTest, EmptyOrBrokenPictureBytesShowNothing) {
  const Bytes png = EncodeImage(QImage(10, 10, QImage::Format_RGB32), "PNG");
  // An empty answer, an error page in place of a picture, and a PNG cut off halfway: the last
  // begins with a valid header, so recognising the format is not enough.
  const std::vector<Bytes> cases = {"", "<html>404</html>", png.substr(0, png.size() / 2)};
  auto* picture = window_.ControlAs<QLabel>(Control::CoverPicture);
  for (const Bytes& bytes : cases) {
    // A good picture goes in first each time, so the null pixmap below shows that the old cover
    // was removed, not merely that nothing was ever set.
    port_.SetPicture(Control::CoverPicture, png);
    ASSERT_FALSE(picture->pixmap().isNull());
    port_.SetPicture(Control::CoverPicture, bytes);
    EXPECT_TRUE(picture->pixmap().isNull()) << bytes.size() << " bytes";
  }
}

TEST_F(QtWindowPortTest, ProgressStaysWithinZeroAndTheMaximum) {
  constexpr Control kBar = Control::ProgressBar;
  auto* bar = window_.ControlAs<QProgressBar>(kBar);
  EXPECT_EQ(port_.ProgressPosition(kBar), 0);
  port_.SetProgressMaximum(kBar, 40);
  port_.SetProgressPosition(kBar, 25);
  EXPECT_EQ(port_.ProgressPosition(kBar), 25);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->minimum(), 0);

  struct Case {
    int position;
    int expected;
  };
  // QProgressBar ignores a value outside its range and keeps the former one. The order makes that
  // visible: 41 comes after 25 and must give 40, and -3 comes after 40 and must give 0.
  for (const Case& c : std::vector<Case>{{41, 40}, {-3, 0}, {40, 40}, {0, 0}}) {
    port_.SetProgressPosition(kBar, c.position);
    EXPECT_EQ(port_.ProgressPosition(kBar), c.expected) << "set " << c.position;
  }

  // A smaller maximum pulls the position down with it instead of losing it.
  port_.SetProgressPosition(kBar, 30);
  port_.SetProgressMaximum(kBar, 10);
  // QProgressBar alone would reset itself here, as 30 lies outside the new range; the port has to
  // carry the position over as 10.
  EXPECT_EQ(port_.ProgressPosition(kBar), 10);

  // A stream without a size: an empty bar, not Qt's busy animation.
  port_.SetProgressMaximum(kBar, 0);
  EXPECT_EQ(port_.ProgressPosition(kBar), 0);
  // Qt shows the busy animation when minimum and maximum are both 0, so the bar needs a real range
  // even though the port was given a maximum of 0.
  EXPECT_LT(bar->minimum(), bar->maximum());
  port_.SetProgressPosition(kBar, 5);
  // The limit is the maximum given to the port, 0, and not the larger one the bar has inside.
  EXPECT_EQ(port_.ProgressPosition(kBar), 0);
}

TEST_F(QtWindowPortTest, MessageBoxesHaveTheTitleAndAnswerWithTheButton) {
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButton click;  // NoButton: Escape
    MessageAnswer expected;
  };
  // The last case closes the box with Escape, which has to count as No: nothing may be opened
  // without a clear Yes.
  const std::vector<Case> cases = {
      {.buttons = MessageButtons::Ok, .click = QMessageBox::Ok, .expected = MessageAnswer::Ok},
      {.buttons = MessageButtons::YesNo, .click = QMessageBox::Yes, .expected = MessageAnswer::Yes},
      {.buttons = MessageButtons::YesNo, .click = QMessageBox::No, .expected = MessageAnswer::No},
      {.buttons = MessageButtons::YesNo,
       .click = QMessageBox::NoButton,
       .expected = MessageAnswer::No},
  };
  window_.show();
  for (const Case& c : cases) {
    // A new answerer for each case, so that its list holds just the box of this case.
    test::MessageBoxAnswerer answerer(c.click);
    EXPECT_EQ(port_.ShowMessage(Ansi(u8"下载完成,是否打开视频"), c.buttons), c.expected);
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    const auto& box = answerer.Boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("信息："));
    EXPECT_EQ(box.text, QStringLiteral("下载完成,是否打开视频"));
    // The box has no parent even though the window is shown; being modal for the whole application
    // is what keeps the window from taking input meanwhile.
    EXPECT_FALSE(box.hasParent);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    // Texts from outside (a tool's output, a path) are never read as markup.
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.buttons, c.buttons == MessageButtons::Ok
                               ? QMessageBox::StandardButtons(QMessageBox::Ok)
                               : QMessageBox::Yes | QMessageBox::No);
  }
}

// Qt keeps override cursors on a stack. If each SetBusy(true) pushed one, the single
// SetBusy(false) would leave a wait cursor behind; so the port may push only on the change to busy
// and pop only on the change back.
TEST_F(QtWindowPortTest, BusyCursorIsSetAndRestoredOnce) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  port_.SetBusy(true);
  port_.SetBusy(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  port_.SetBusy(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  port_.SetBusy(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtWindowPortTest, WorkerThreadCallsReachTheWindow) {
  window_.show();
  // Index 1 differs from the initial 0, so the worker's read below must have come from the live
  // control.
  window_.ControlAs<QComboBox>(Control::KindCombo)->setCurrentIndex(1);
  const Text status = Ansi(u8"下载视频中...剩余 12.5MB");
  Text identifier;
  // Neither an index nor the -1 of an empty selection: if the worker's read never happened, it
  // shows.
  int kind = -2;
  bool onWindowThread = true;
  RunOnWorker([&] {
    onWindowThread = port_.OnPumpThread();
    port_.SetText(Control::StatusLabel, status);
    port_.SetProgressMaximum(Control::ProgressBar, 8);
    // A read whose result goes into the next write: 0 + 3 = 3, within the maximum of 8. It works
    // only if calls from a worker return after the window has carried them out.
    port_.SetProgressPosition(Control::ProgressBar,
                              port_.ProgressPosition(Control::ProgressBar) + 3);
    identifier = port_.GetText(Control::IdEdit);
    kind = port_.SelectedIndex(Control::KindCombo);
    port_.ProcessPendingEvents();  // does nothing off the window's thread
  });
  // The plain locals can be read here because RunOnWorker has joined the thread that wrote them.
  EXPECT_FALSE(onWindowThread);
  EXPECT_TRUE(port_.OnPumpThread());
  EXPECT_EQ(window_.ControlAs<QLabel>(Control::StatusLabel)->text(),
            QStringLiteral("下载视频中...剩余 12.5MB"));
  EXPECT_EQ(window_.ControlAs<QProgressBar>(Control::ProgressBar)->value(), 3);
  EXPECT_EQ(identifier, "317772");
  EXPECT_EQ(kind, 1);
}

TEST_F(QtWindowPortTest, WindowKeepsWorkingWhileAWorkerWaitsForAnAnswer) {
  window_.show();
  test::MessageBoxAnswerer answerer(QMessageBox::Yes);
  answerer.Hold(true);
  std::atomic<bool> answered = false;
  // Starts as the opposite of what is expected, so the check at the end fails if the box never
  // opened.
  bool answeredWhileOpen = true;
  Text readByOther;
  // The box is modal, but the GUI thread goes on handling events: another worker's
  // calls are carried out while the first one waits for its answer.
  answerer.OnBox([&](QMessageBox*) {
    // This runs on the GUI thread inside the open box. RunOnWorker handles events while it waits,
    // which lets the second worker's calls through.
    RunOnWorker([&] {
      port_.SetText(Control::StatusLabel, Ansi(u8"下载音频中...剩余 1MB"));
      readByOther = port_.GetText(Control::IdEdit);
    });
    // Must be read before the hold is lifted, since from then on the box may be answered.
    answeredWhileOpen = answered;
    answerer.Hold(false);
  });
  MessageAnswer answer = MessageAnswer::Ok;
  std::thread worker([&] {
    answer = port_.ShowMessage(Ansi(u8"下载完成,是否打开视频"), MessageButtons::YesNo);
    answered = true;
  });
  // The box is shown by this thread, so it has to handle events until the answer is there; joining
  // the worker straight away would block both.
  ASSERT_TRUE(test::WaitUntil([&] { return answered.load(); }));
  worker.join();
  EXPECT_FALSE(answeredWhileOpen);
  EXPECT_EQ(readByOther, "317772");
  EXPECT_EQ(window_.ControlAs<QLabel>(Control::StatusLabel)->text(),
            QStringLiteral("下载音频中...剩余 1MB"));
  EXPECT_EQ(answer, MessageAnswer::Yes);
}

// An exception thrown by background work ends that work only: the caller gets it
// on its own thread, and the window (with whatever else runs) stays.
TEST_F(QtWindowPortTest, BackgroundWorkThatThrowsEndsOnlyItself) {
  window_.show();
  EXPECT_THROW(port_.RunInBackground([] { throw std::runtime_error("the lookup broke"); }),
               std::runtime_error);
  // A second piece of work shows that the failure left the port usable. `ran` needs no lock
  // because RunInBackground returns only after the work has ended.
  bool ran = false;
  port_.RunInBackground([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(window_.isVisible());
}

}  // namespace
}  // namespace bv
