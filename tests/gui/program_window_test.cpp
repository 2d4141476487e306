// The program's window against the fake site: a user starts it, picks, types,
// clicks and reads what the real widgets show.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "play_info.h"
#include "test_images.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using test::BodySink;
using test::ServerRequest;
using test::ServerResponse;

const std::string kSession = "7f3a9c1e%2C1767225600%2C0be4d*b1";
const std::string kVideoId = "1Q54y1K7Za";
const std::string kEpisodeId = "374717";

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text);
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  ProgramWindowTest() {
    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.sessionCookie = kSession;
    state_.settings.programDirectory = QDir::tempPath().toStdString();
    site_.AcceptSession(kSession);
    // The cover also tells whether the window showed the busy cursor while the
    // parse blocked it (the GUI thread waits for this very answer).
    site_.AddHandler("/cover/", [this](const ServerRequest&, ServerResponse& response) {
      const QCursor* cursor = QApplication::overrideCursor();
      busyDuringParse_ = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
      response.SetContent(cover_, "image/png");
    });
  }

  // Shows the window and lets the start-up sequence run to its end.
  void Start() {
    program_ = std::make_unique<ProgramWindow>(state_);
    window().show();
    ASSERT_TRUE(test::WaitUntil([this] { return program_->StartUpEnded(); }));
  }

  QtWindow& window() { return program_->Window(); }
  template <typename Widget>
  Widget* Get(Control control) {
    return window().ControlAs<Widget>(control);
  }
  QString Shown(Control control) {
    if (auto* label = Get<QLabel>(control)) return label->text();
    return Get<QLineEdit>(control)->text();
  }
  QStringList Items(Control control) {
    QStringList items;
    auto* combo = Get<QComboBox>(control);
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }

  // What a user does.
  void ChooseKind(int index) {
    auto* kinds = Get<QComboBox>(Control::KindCombo);
    kinds->setFocus();
    while (kinds->currentIndex() != index)
      QTest::keyClick(kinds, kinds->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
  }
  void Type(Control control, const QString& text) {
    auto* edit = Get<QLineEdit>(control);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void Click(Control control) { QTest::mouseClick(Get<QPushButton>(control), Qt::LeftButton); }
  void Parse(int kind, const QString& id) {
    ChooseKind(kind);
    Type(Control::IdEdit, id);
    Click(Control::ParseButton);
  }

  std::vector<QString> MessageTexts() const {
    std::vector<QString> texts;
    for (const auto& box : answerer_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  test::VideoItem Video() {
    test::PlayAnswerShape playShape;
    playShape.quality = 80;
    playShape.qualities = test::StandardQualities();
    playShape.video = {{80, "avc1.640032", site_.origin() + "/v/video.m4s"}};
    playShape.audio = {{30280, "mp4a.40.2", site_.origin() + "/v/audio.m4s"}};
    test::VideoItem item;
    item.id = kVideoId;
    item.cid = "1055721334";
    item.title = "【合集】在东京的街头走一走：夜景与雨天";
    item.desc =
        "拍摄：2023年冬。\n设备：手机。欢迎留言讨论你最喜欢的一条街道，"
        "下期去京都看红叶和寺庙，记得关注。";
    item.pic = site_.origin() + "/cover/video.png";
    item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
    item.pageQuality = 80;
    return item;
  }

  test::EpisodeItem Episode() {
    test::PlayAnswerShape playShape;
    playShape.quality = 64;
    playShape.qualities = {{64, "高清 720P"}, {32, "清晰 480P"}};
    playShape.durlUrls = {site_.origin() + "/v/episode.flv"};
    test::EpisodeItem item;
    item.epId = kEpisodeId;
    item.cid = "497352471";
    item.bvid = "BV1sP4y1F7mZ";
    item.titleFormat = "第3话";
    item.longTitle = "约定的夏天";
    item.seriesTitle = "夏日重现";
    item.evaluate = "和歌山县的小岛上，少年为寻找真相一次又一次回到同一个夏天。";
    item.cover = "//127.0.0.1:1/cover/episode.png";
    item.playInfoByQuality = {{64, test::PlayInfoJson(playShape)}};
    return item;
  }

  test::FakeSite site_;
  SharedState state_;
  std::string cover_ = test::MakePng(300, 400, 200, 40, 40);
  std::atomic<bool> busyDuringParse_ = false;
  test::MessageBoxAnswerer answerer_{QMessageBox::Ok};
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(ProgramWindowTest, StartsWithEpisodeKindAndItsIdentifier) {
  Start();
  EXPECT_EQ(Get<QComboBox>(Control::KindCombo)->currentText(), QStringLiteral("EP"));
  EXPECT_EQ(Shown(Control::IdEdit), QStringLiteral("317772"));
  EXPECT_TRUE(answerer_.Boxes().empty());
  // The session check sends the cookie it was given.
  const auto checks = site_.RequestsTo("/x/space/myinfo");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.front().cookie, "SESSDATA=" + kSession + ";");
}

TEST_F(ProgramWindowTest, RefusedOrMissingSessionIsReportedOnceAtStartUp) {
  for (const std::string& cookie : {std::string("expired%2C0"), std::string()}) {
    SCOPED_TRACE(cookie);
    state_.settings.sessionCookie = cookie;
    const std::size_t before = answerer_.Boxes().size();
    Start();
    // The notice, then (once it is closed) the sign-in offer, answered by Escape.
    ASSERT_EQ(answerer_.Boxes().size(), before + 2);
    EXPECT_EQ(answerer_.Boxes()[before].text, QStringLiteral("该版本已失效,请等待更新"));
    EXPECT_EQ(answerer_.Boxes()[before].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(answerer_.Boxes()[before + 1].buttons,
              QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    // The window works on as usual.
    EXPECT_EQ(Shown(Control::IdEdit), QStringLiteral("317772"));
    Click(Control::ConvertButton);
    EXPECT_FALSE(Shown(Control::BvEdit).isEmpty());
    program_.reset();
    site_.ClearRequests();
  }
}

TEST_F(ProgramWindowTest, ChoosingAKindPutsItsSampleIdentifier) {
  Start();
  ChooseKind(1);
  EXPECT_EQ(Shown(Control::IdEdit), QStringLiteral("1BK411W75W"));
  ChooseKind(0);
  EXPECT_EQ(Shown(Control::IdEdit), QStringLiteral("100367"));
}

TEST_F(ProgramWindowTest, DownloadBeforeAnyParseAsksForOne) {
  Start();
  Click(Control::DownloadButton);
  EXPECT_EQ(MessageTexts(), std::vector<QString>{QStringLiteral("请先解析")});
  EXPECT_FALSE(program_->Jobs().Running());
}

TEST_F(ProgramWindowTest, VideoParseShowsTheItemItsQualitiesAndCover) {
  site_.AddVideo(Video());
  Start();
  Parse(1, Utf8(kVideoId));

  EXPECT_TRUE(Get<QPushButton>(Control::ParseButton)->isEnabled());
  EXPECT_TRUE(Get<QPushButton>(Control::DownloadButton)->isEnabled());
  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_EQ(Shown(Control::TitleLabel), QStringLiteral("【合集】在东京的街头走一走：夜景与雨天"));
  EXPECT_EQ(Shown(Control::DescriptionLabel), Utf8(Video().desc));
  EXPECT_EQ(Shown(Control::EpisodeLabel), QString());
  EXPECT_EQ(Items(Control::QualityCombo),
            (QStringList{QStringLiteral("高清 1080P"), QStringLiteral("高清 720P"),
                         QStringLiteral("清晰 480P"), QStringLiteral("流畅 360P")}));
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), 0);

  const QPixmap picture = Get<QLabel>(Control::CoverPicture)->pixmap();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(134, 179));
  EXPECT_EQ(picture.toImage().pixelColor(67, 90), QColor(200, 40, 40));

  EXPECT_TRUE(busyDuringParse_);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A visitor's answer names 4K and 1080P60 first, without streams: the window lists
// them as the site does and selects 1080P, the best it can save.
TEST_F(ProgramWindowTest, VideoParseSelectsTheFirstQualityWithAStream) {
  test::PlayAnswerShape shape;
  shape.qualities = test::VisitorQualities();
  shape.video = {{80, "hev1.1.6.L150.90", site_.origin() + "/v/video.m4s"},
                 {80, "avc1.640032", site_.origin() + "/v/video.m4s"},
                 {64, "avc1.64001F", site_.origin() + "/v/video.m4s"}};
  shape.audio = test::UnsortedAudio(site_.origin() + "/v/audio.m4s");
  test::VideoItem item = Video();
  item.playInfoByQuality = {{80, test::PlayInfoJson(shape)}};
  site_.AddVideo(item);
  Start();
  Parse(1, Utf8(kVideoId));

  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_EQ(Items(Control::QualityCombo),
            (QStringList{QStringLiteral("超清 4K"), QStringLiteral("高清 1080P60"),
                         QStringLiteral("高清 1080P"), QStringLiteral("高清 720P"),
                         QStringLiteral("清晰 480P"), QStringLiteral("流畅 360P")}));
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), 2);
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->currentText(), QStringLiteral("高清 1080P"));
}

TEST_F(ProgramWindowTest, ASlowLookupKeepsTheWindowAliveAndClosingEndsItPromptly) {
  Start();
  std::atomic<bool> asked = false, release = false;
  site_.AddHandler("/video/BV1slow", [&](const ServerRequest&, ServerResponse& response) {
    asked = true;
    // A site that does not answer until the test is over.
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
    response.status = 404;
  });
  // Runs on the window's thread while the lookup waits for the site: it runs at
  // all only because the window keeps handling its events.
  bool served = false, parseEnabled = true, downloadEnabled = true, busy = false;
  std::function<void()> whileWaiting = [&] {
    if (!asked) {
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
  release = true;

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
  std::atomic<bool> asked = false, release = false;
  const auto holdAnswer = [&](const ServerRequest&, ServerResponse& response) {
    asked = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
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
    asked = false;
    release = false;
    const std::size_t boxesBefore = answerer_.Boxes().size();
    QStringList enabledWhileAsked;
    std::function<void()> whileWaiting = [&] {
      if (!asked) {
        QTimer::singleShot(20, whileWaiting);
        return;
      }
      for (QWidget* widget : held)
        if (widget->isEnabled()) enabledWhileAsked << widget->objectName();
      release = true;
    };
    QTimer::singleShot(20, whileWaiting);
    Parse(1, c.id);
    EXPECT_TRUE(asked);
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

TEST_F(ProgramWindowTest, EpisodeParseShowsTheSeriesAndTheEpisodeLine) {
  site_.AddEpisode(Episode());
  Start();
  Parse(0, Utf8(kEpisodeId));

  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_EQ(Shown(Control::TitleLabel), QStringLiteral("夏日重现"));
  EXPECT_EQ(Shown(Control::EpisodeLabel), QStringLiteral("第3话：约定的夏天"));
  EXPECT_EQ(Shown(Control::DescriptionLabel), Utf8(Episode().evaluate));
  EXPECT_EQ(Items(Control::QualityCombo),
            (QStringList{QStringLiteral("高清 720P"), QStringLiteral("清晰 480P")}));
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProgramWindowTest, FailedParseKeepsTheItemButLeavesNothingToDownload) {
  site_.AddVideo(Video());
  Start();
  Parse(1, Utf8(kVideoId));
  ASSERT_EQ(Get<QComboBox>(Control::QualityCombo)->count(), 4);

  Parse(1, QStringLiteral("1NoSuchVideo"));
  ASSERT_EQ(answerer_.Boxes().size(), 1u);
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->count(), 0);
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), -1);
  EXPECT_EQ(Shown(Control::TitleLabel), QStringLiteral("【合集】在东京的街头走一走：夜景与雨天"));
  EXPECT_FALSE(Get<QLabel>(Control::CoverPicture)->pixmap().isNull());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  Click(Control::DownloadButton);
  ASSERT_EQ(answerer_.Boxes().size(), 2u);
  EXPECT_EQ(answerer_.Boxes().back().text, QStringLiteral("请先解析"));
  EXPECT_FALSE(program_->Jobs().Running());
}

TEST_F(ProgramWindowTest, WindowAfterAParseRendersItsChineseTexts) {
  site_.AddVideo(Video());
  Start();
  Parse(1, Utf8(kVideoId));
  ASSERT_TRUE(answerer_.Boxes().empty());

  // Every Chinese character on display has a glyph in the font that draws it;
  // otherwise Qt draws boxes.
  for (Control control : {Control::TitleLabel, Control::DescriptionLabel, Control::ConverterCaption,
                          Control::ParseButton, Control::DownloadButton, Control::ConvertButton,
                          Control::QualityCombo}) {
    QWidget* widget = window().ControlWidget(control);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) text = combo->currentText();
    const QRawFont font = QRawFont::fromFont(widget->font(), QFontDatabase::SimplifiedChinese);
    for (const QChar c : text) {
      if (c.script() != QChar::Script_Han) continue;
      EXPECT_TRUE(font.supportsCharacter(c))
          << ControlName(control) << ": U+" << std::hex << int{c.unicode()} << " not in "
          << font.familyName().toStdString();
    }
  }

  const QString folder = QStringLiteral(BVSAVE_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QStringLiteral("/window.png");
  ASSERT_TRUE(window().grab().save(file));
  EXPECT_EQ(QImage(file).size(), QSize(687, 410));
}

TEST_F(ProgramWindowTest, PastedAddressOfTheOtherKindSwitchesTheKindAndKeepsTheText) {
  site_.AddEpisode(Episode());
  Start();
  const QString address = QStringLiteral("https://www.bilibili.com/bangumi/play/ep") +
                          Utf8(kEpisodeId) + QStringLiteral("?from=search");
  Parse(1, address);

  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_EQ(Get<QComboBox>(Control::KindCombo)->currentText(), QStringLiteral("EP"));
  EXPECT_EQ(Shown(Control::IdEdit), address);
  EXPECT_EQ(Shown(Control::EpisodeLabel), QStringLiteral("第3话：约定的夏天"));
  EXPECT_EQ(Get<QComboBox>(Control::QualityCombo)->count(), 2);
  ASSERT_FALSE(site_.Requests().empty());
  EXPECT_EQ(site_.RequestsTo("/bangumi/play/ep" + kEpisodeId).size(), 1u);
}

}  // namespace
}  // namespace bv
