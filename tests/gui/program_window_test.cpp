// The program's window against the fake site: a user starts it, picks, types,
// clicks and reads what the real widgets show.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include "build_paths.h"
#include "program_window_fixture.h"

namespace bv {
namespace {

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

  const QString folder = QString::fromUtf8(test::build_paths::kScreenshotDir);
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
