// The 选项 button and its dialog in the real window, offscreen: where the button
// sits, what the dialog keeps (in the shared settings and the settings file), and a
// download from the window with extras chosen there.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "content_server.h"
#include "fake_site.h"
#include "fake_site_api.h"
#include "fake_site_extras.h"
#include "gui_helpers.h"
#include "net/code_pages.h"
#include "play_info.h"
#include "test_images.h"
#include "test_media.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Extra = QtOptionsDialog::Extra;

const std::string kBvTail = "1opts4Ab7c";
const std::string kTitle = "选项 视频";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OptionsDialogTest : public ::testing::Test {
 protected:
  OptionsDialogTest() : media_(test::GeneratedTestMedia()) {
    std::string folder = (fs::temp_directory_path() / "bvsave-options-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = folder;
    content_.AddStream("/avc.m4s", media_.avcVideo.bytes);
    content_.AddStream("/audio.m4s", media_.audio.bytes);
    site_.AddFile("/bfs/archive/cover.png", test::MakePng(16, 9, 200, 40, 10), "image/png");
    AddVideo();
    site_.AcceptSession("sess1");
    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.sessionCookie = "sess1";
    state_.settings.programDirectory = Utf8ToAnsi(root_.string());
    state_.settings.settingsFile = SettingsFile().string();
  }

  ~OptionsDialogTest() override {
    program_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void AddVideo() {
    const std::string at = content_.otherHostOrigin();
    test::PlayAnswerShape shape;
    shape.quality = 80;
    shape.qualities = {{80, "高清 1080P"}};
    shape.video = {{80, "avc1.640032", at + "/avc.m4s", media_.avcVideo.initialization}};
    shape.audio = {{30280, "mp4a.40.2", at + "/audio.m4s", media_.audio.initialization}};
    test::FakePlayerItem player;
    player.aid = "170001";
    player.cid = "7007";
    // Without a login the site lists no subtitles: the one failed extra.
    player.needLogin = true;
    player.danmaku = {{100, 1, 25, 0xFFFFFF, "a"}, {300, 1, 25, 0xFFFFFF, "b"}};
    test::ApiVideo video;
    video.bvid = "BV" + kBvTail;
    video.aid = player.aid;
    video.title = kTitle;
    video.desc = "d";
    video.pic = "http:" + site_.origin().substr(5) + "/bfs/archive/cover.png";
    video.parts = {{player.cid, kTitle, {{80, test::PlayInfoJson(shape)}}}};
    video.page = test::ApiPageShape::Classic;
    api_.AddVideo(video);
    extras_.AddItem(player);
  }

  void Start() {
    program_ = std::make_unique<ProgramWindow>(state_);
    program_->Window().show();
    ASSERT_TRUE(test::WaitUntil([this] { return program_->StartUpEnded(); }));
  }

  fs::path SettingsFile() const { return root_ / "config" / "bvsave.conf"; }
  QtOptionsController& options() { return program_->Options(); }
  QtOptionsDialog* OpenDialog() {
    QTest::mouseClick(options().Button(), Qt::LeftButton);
    QtOptionsDialog* dialog = options().Dialog();
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
  }
  void Press(QtOptionsDialog* dialog, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
    // qWaitFor also runs the deferred deletion of the closed dialog.
    ASSERT_TRUE(QTest::qWaitFor([this] { return options().Dialog() == nullptr; }, 5000));
  }
  template <typename Widget>
  Widget* Get(Control control) {
    return program_->Window().ControlAs<Widget>(control);
  }

  const test::TestMedia& media_;
  fs::path root_;
  test::FakeSite site_;
  test::FakeSiteApi api_{site_};
  test::FakeSiteExtras extras_{site_};
  test::ContentServer content_;
  SharedState state_;
  test::MessageBoxAnswerer answerer_{QMessageBox::No};
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(OptionsDialogTest, ButtonSitsBesideLoginClearOfEveryControl) {
  Start();
  QPushButton* button = options().Button();
  EXPECT_EQ(button->text(), QStringLiteral("选项"));
  EXPECT_EQ(button->size(), program_->Login().Button()->size());
  EXPECT_EQ(button->y(), program_->Login().Button()->y());
  EXPECT_FALSE(button->geometry().intersects(program_->Login().Button()->geometry()));
  EXPECT_TRUE(program_->Window().rect().contains(button->geometry()));
  for (const Control control : kAllControls)
    EXPECT_FALSE(
        button->geometry().intersects(program_->Window().ControlWidget(control)->geometry()))
        << program_->Window().ControlWidget(control)->objectName().toStdString();
}

TEST_F(OptionsDialogTest, OkKeepsTheChoicesCancelDropsThem) {
  state_.settings.extraChoices.cover = true;  // as loaded from the file
  Start();
  QtOptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::pair<Extra, const char16_t*> labels[] = {
      {Extra::Subtitles, u"字幕(SRT)"},  {Extra::AiSubtitles, u"AI字幕"},
      {Extra::Danmaku, u"弹幕(ASS)"},    {Extra::Cover, u"封面"},
      {Extra::Metadata, u"章节与信息"},  {Extra::AudioOnly, u"仅音频"},
      {Extra::AllQualities, u"全部画质"}};
  for (const auto& [extra, label] : labels) {
    EXPECT_EQ(dialog->Box(extra)->text(), QString::fromUtf16(label));
    EXPECT_EQ(dialog->Box(extra)->isChecked(), extra == Extra::Cover);
  }
  EXPECT_EQ(dialog->CodecCombo()->currentIndex(), 0);
  EXPECT_EQ(dialog->CodecCombo()->count(), 3);

  // Cancel: nothing changes, nothing is written.
  dialog->Box(Extra::Danmaku)->click();
  Press(dialog, QDialogButtonBox::Cancel);
  EXPECT_FALSE(state_.settings.extraChoices.danmaku);
  EXPECT_FALSE(fs::exists(SettingsFile()));

  // OK: the shared settings and the file hold the new choices, other lines stay.
  fs::create_directories(SettingsFile().parent_path());
  std::ofstream(SettingsFile()) << "Connections=3\n";
  dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Box(Extra::Cover)->isChecked());
  EXPECT_FALSE(dialog->Box(Extra::Danmaku)->isChecked());
  for (const Extra extra : {Extra::Danmaku, Extra::Cover, Extra::AllQualities})
    dialog->Box(extra)->click();
  dialog->CodecCombo()->setCurrentIndex(2);
  Press(dialog, QDialogButtonBox::Ok);
  ExtraChoices expected;
  expected.danmaku = true;
  expected.allQualities = true;
  expected.codec = CodecPreference::Avc;
  EXPECT_EQ(state_.SettingsSnapshot().extraChoices, expected);
  EXPECT_EQ(ReadText(SettingsFile()), WithExtraChoices("Connections=3\n", expected));
  EXPECT_TRUE(answerer_.Boxes().empty());
}

TEST_F(OptionsDialogTest, AnotherSectionJoinsTheDialogAboveItsButtons) {
  Start();
  options().SetSectionProvider([](QtOptionsDialog& dialog) {
    auto* network = new QGroupBox(QStringLiteral("网络"));
    network->setObjectName(QStringLiteral("network"));
    new QLineEdit(network);
    dialog.AddSection(network);
  });
  QtOptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  auto* network = dialog->findChild<QGroupBox*>(QStringLiteral("network"));
  ASSERT_NE(network, nullptr);
  EXPECT_TRUE(network->isVisible());
  const QWidget* buttons = dialog->findChild<QDialogButtonBox*>();
  EXPECT_GT(network->y(), dialog->CodecCombo()->y());
  EXPECT_LT(network->geometry().bottom(), buttons->y());
  Press(dialog, QDialogButtonBox::Cancel);
}

TEST_F(OptionsDialogTest, DownloadSavesTheChosenExtrasAndTellsTheFailedOneAfterDone) {
  Start();
  QtOptionsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  for (const Extra extra : {Extra::Subtitles, Extra::Danmaku, Extra::Cover})
    dialog->Box(extra)->click();
  Press(dialog, QDialogButtonBox::Ok);

  // What the status line shows when each box opens: the notice comes after "下载完成".
  std::vector<QString> statusAtBox;
  answerer_.OnBox(
      [&](QMessageBox*) { statusAtBox.push_back(Get<QLabel>(Control::StatusLabel)->text()); });
  auto* kinds = Get<QComboBox>(Control::KindCombo);
  kinds->setFocus();
  QTest::keyClick(kinds, Qt::Key_Down);
  Get<QLineEdit>(Control::IdEdit)->setText(QString::fromStdString(kBvTail));
  QTest::mouseClick(Get<QPushButton>(Control::ParseButton), Qt::LeftButton);
  ASSERT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), 0);
  QTest::mouseClick(Get<QPushButton>(Control::DownloadButton), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([this] { return !program_->Jobs().Running(); }, 120s));

  EXPECT_EQ(FileNames(root_ / "moive"),
            (std::vector<std::string>{kTitle + ".danmaku.ass", kTitle + ".mp4", kTitle + ".png"}));
  std::string boxes;
  for (const auto& box : answerer_.Boxes()) boxes += box.text.toStdString() + "\n";
  ASSERT_EQ(answerer_.Boxes().size(), 2u) << boxes;
  EXPECT_EQ(answerer_.Boxes()[0].text, QStringLiteral("未登录,无法获取字幕"));
  EXPECT_EQ(answerer_.Boxes()[1].text, QStringLiteral("下载完成,是否打开视频"));
  ASSERT_EQ(statusAtBox.size(), 2u);
  EXPECT_TRUE(statusAtBox[0].startsWith(QStringLiteral("下载完成,目录:")))
      << statusAtBox[0].toStdString();
  // The job asked the site for what the dialog chose, and for nothing else.
  EXPECT_EQ(site_.RequestsTo("/x/player/wbi/v2").size(), 1u);
  EXPECT_EQ(site_.RequestsTo("/x/v2/dm/web/seg.so").size(), 1u);
}

}  // namespace
}  // namespace bv
