// The program's window while the site keeps it waiting: the window stays alive,
// holds what would start something more, and closes promptly.

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "program_window_fixture.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramWindowTest, ASlowLookupKeepsTheWindowAliveAndClosingEndsItPromptly) {
  Start();
  // A site that does not answer until the test is over.
  site_.AddHandler("/video/BV1slow", [this](const ServerRequest&, ServerResponse& response) {
    gate_.Hold();
    response.status = 404;
  });
  // Runs on the window's thread while the lookup waits for the site: it runs at
  // all only because the window keeps handling its events.
  bool served = false, parseEnabled = true, downloadEnabled = true, busy = false;
  std::function<void()> whileWaiting = [&] {
    if (!gate_.Asked()) {
      QTimer::singleShot(20, whileWaiting);
      return;
    }
    served = true;
    parseEnabled = Get<QPushButton>(Control::ParseButton)->isEnabled();
    downloadEnabled = Get<QPushButton>(Control::DownloadButton)->isEnabled();
    const QCursor* cursor = QApplication::overrideCursor();
    busy = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    window().close();
  };
  QTimer::singleShot(20, whileWaiting);
  const auto begin = std::chrono::steady_clock::now();
  Parse(1, QStringLiteral("1slow"));
  const auto took = std::chrono::steady_clock::now() - begin;

  EXPECT_TRUE(served);
  EXPECT_FALSE(parseEnabled);
  EXPECT_FALSE(downloadEnabled);
  EXPECT_TRUE(busy);
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(window().isVisible());
  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_TRUE(Items(Control::QualityCombo).isEmpty());
}

// While a lookup waits for the site, the controls that would start something more
// are held, the sign-in button among them; they come back when it has ended.
TEST_F(ProgramWindowTest, ControlsAreHeldWhileALookupWaitsAndComeBackAfterIt) {
  test::VideoItem found = Video();
  found.pic = site_.origin() + "/slowcover/video.png";
  site_.AddVideo(found);
  const auto holdAnswer = [this](const ServerRequest&, ServerResponse& response) {
    gate_.Hold();
    response.status = 404;
  };
  site_.AddHandler("/slowcover/", holdAnswer);
  site_.AddHandler("/video/BV1slowfail", holdAnswer);
  Start();
  QWidget* const held[] = {Get<QComboBox>(Control::KindCombo), Get<QLineEdit>(Control::IdEdit),
                           Get<QPushButton>(Control::ParseButton),
                           Get<QPushButton>(Control::DownloadButton), program_->Login().Button()};
  struct Case {
    const char* name;
    QString id;
    std::size_t boxes;  // the failure's message
  };
  const Case cases[] = {{.name = "found", .id = Utf8(kVideoId), .boxes = 0},
                        {.name = "failed", .id = QStringLiteral("1slowfail"), .boxes = 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_.Close();
    const std::size_t boxesBefore = answerer_.Boxes().size();
    QStringList enabledWhileAsked;
    std::function<void()> whileWaiting = [&] {
      if (!gate_.Asked()) {
        QTimer::singleShot(20, whileWaiting);
        return;
      }
      for (QWidget* widget : held)
        if (widget->isEnabled()) enabledWhileAsked << widget->objectName();
      gate_.Open();
    };
    QTimer::singleShot(20, whileWaiting);
    Parse(1, c.id);
    EXPECT_TRUE(gate_.Asked());
    EXPECT_TRUE(enabledWhileAsked.isEmpty()) << enabledWhileAsked.join(u' ').toStdString();
    for (QWidget* widget : held)
      EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_EQ(answerer_.Boxes().size(), boxesBefore + c.boxes);
    EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->count(), c.boxes == 0 ? 4 : 0);
  }
}

// The forced path's notice holds the lookup: until it is closed, the site is asked
// for nothing more (no cover, no play information).
TEST_F(ProgramWindowTest, ForcedPathAsksNothingMoreWhileItsNoticeIsOpen) {
  test::VideoItem forced = Video();
  forced.shape = test::VideoPageShape::WithoutPlayInfo;
  forced.playInfoByQuality[16] = forced.playInfoByQuality[80];
  site_.AddVideo(forced);
  Start();
  site_.ClearRequests();
  answerer_.Hold(true);
  std::size_t askedAtOpen = 0, askedBeforeClosing = 0;
  answerer_.OnBox([&](QMessageBox*) {
    askedAtOpen = site_.Requests().size();
    // The user reads for a while before closing the box.
    QTimer::singleShot(300, [&] {
      askedBeforeClosing = site_.Requests().size();
      answerer_.Hold(false);
    });
  });
  Parse(1, Utf8(kVideoId));

  EXPECT_EQ(MessageTexts(),
            std::vector<QString>{QStringLiteral("无法解析该视频,改用强制解析(限速严重)！")});
  EXPECT_EQ(askedAtOpen, 1u);  // the page
  EXPECT_EQ(askedBeforeClosing, 1u);
  EXPECT_EQ(site_.RequestsTo("/x/player/playurl").size(), 1u);
  EXPECT_EQ(Items(Control::QualityCombo).size(), 4);
  EXPECT_EQ(Shown(Control::TitleLabel), QStringLiteral("【合集】在东京的街头走一走：夜景与雨天"));
}

// The start-up account check runs off the window's thread: a site that trickles its
// answer keeps neither the window from closing nor the closing waiting for it.
TEST_F(ProgramWindowTest, ClosingDuringATricklingStartUpCheckIsPrompt) {
  std::atomic<bool> asked = false;
  site_.AddHandler("/x/space/myinfo", [&](const ServerRequest&, ServerResponse& response) {
    asked = true;
    response.SetChunkedBody("application/json", [start = std::chrono::steady_clock::now()](
                                                    std::size_t, BodySink& sink) {
      // One blank every 50 ms for 30 s: never slow enough to count as stalled.
      std::this_thread::sleep_for(50ms);
      if (std::chrono::steady_clock::now() - start > 30s) {
        sink.Write("{\"code\":0}", 10);
        sink.Done();
        return true;
      }
      return sink.Write(" ", 1);
    });
  });
  program_ = std::make_unique<ProgramWindow>(state_);
  bool heldDuringCheck = false;
  std::function<void()> closeOnceAsked = [&] {
    if (!asked) {
      QTimer::singleShot(20, closeOnceAsked);
      return;
    }
    heldDuringCheck = !Get<QPushButton>(Control::ParseButton)->isEnabled() &&
                      !program_->Login().Button()->isEnabled();
    window().close();
  };
  QTimer::singleShot(20, closeOnceAsked);
  const auto begin = std::chrono::steady_clock::now();
  window().show();
  // Runs the start-up sequence, which returns only once its check has ended.
  ASSERT_TRUE(test::WaitUntil([&] { return asked && !window().isVisible(); }, 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_TRUE(heldDuringCheck);
  // Nobody is told about a check the closing cut short.
  EXPECT_TRUE(answerer_.Boxes().empty());
}

}  // namespace
}  // namespace bv
