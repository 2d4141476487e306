// Downloads started from the window: the job writes the status line and progress bar
// from its own thread and asks its question through the real message box.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "content_server.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "net/code_pages.h"
#include "play_info.h"
#include "short_retry_pauses.h"
#include "test_media.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// Each test drives a real ProgramWindow against local servers: the fake site answers the lookup of
// one video, and the content server delivers its two streams. ParseAndDownload clicks its way to a
// started job. The tests then wait in WaitUntil, which keeps handling events, so the window can
// change and the answerer can reply to boxes while the job runs. Tests that need a job caught
// mid-transfer inject a stall before starting it, because a stalled stream keeps the job alive
// until something ends it.
const std::string kVideoId = "1Wd4y1e7Yx";
const std::string kTitle = "雨夜的东京街头";
constexpr char kVideoPath[] = "/media/avc.m4s";
constexpr char kAudioPath[] = "/media/audio.m4s";

// With the error_code overload, a folder that cannot be opened gives an empty list instead of an
// exception, so a folder that was never made counts as empty. The order of names is unspecified,
// which does not matter while at most one is expected.
std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

class DownloadWindowTest : public ::testing::Test {
 protected:
  DownloadWindowTest() : media_(test::GeneratedTestMedia()) {
    std::string folder = (std::filesystem::temp_directory_path() / "bvsave-gui-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the path is only valid to read after this call.
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    programDir_ = folder;
    content_.AddStream(kVideoPath, media_.avcVideo.bytes);
    content_.AddStream(kAudioPath, media_.audio.bytes);

    test::PlayAnswerShape playShape;
    playShape.quality = 80;
    playShape.qualities = {{80, "高清 1080P"}};
    playShape.video = {
        {80, "avc1.640032", content_.origin() + kVideoPath, media_.avcVideo.initialization}};
    playShape.audio = {
        {30280, "mp4a.40.2", content_.origin() + kAudioPath, media_.audio.initialization}};
    test::VideoItem item;
    item.id = kVideoId;
    item.cid = "1312718804";
    item.title = kTitle;
    item.desc = "测试";
    item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
    item.pageQuality = 80;
    site_.AddVideo(item);
    // The same string goes into the settings below, so the site accepts the window's session and
    // start-up raises no question about signing in.
    site_.AcceptSession("sess%2C1");

    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.sessionCookie = "sess%2C1";
    state_.settings.programDirectory = Utf8ToAnsi(programDir_.string());
    state_.settings.retryPauses = test::ShortRetryPauses();

    program_ = std::make_unique<ProgramWindow>(state_);
    program_->Window().show();
  }

  // A test may end with its job still running, so the program goes before the folder the job
  // writes to. The error code keeps a failed removal from throwing out of the destructor.
  ~DownloadWindowTest() override {
    content_.ReleaseStalls();
    program_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(programDir_, ignored);
  }

  template <typename Widget>
  Widget* Get(Control control) {
    return program_->Window().ControlAs<Widget>(control);
  }
  void Click(Control control) { QTest::mouseClick(Get<QPushButton>(control), Qt::LeftButton); }

  // The video looked up the way a user does it, then "下载".
  void ParseAndDownload() {
    ASSERT_TRUE(test::WaitUntil([this] { return !site_.RequestsTo("/x/space/myinfo").empty(); }));
    auto* kinds = Get<QComboBox>(Control::KindCombo);
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Down);
    Get<QLineEdit>(Control::IdEdit)->setText(QString::fromStdString(kVideoId));
    Click(Control::ParseButton);
    // An empty combo box has index -1, so 0 proves the lookup filled in a quality. There is no
    // wait here: the lookup has to be finished when the click returns.
    ASSERT_EQ(Get<QComboBox>(Control::QualityCombo)->currentIndex(), 0);
    Click(Control::DownloadButton);
  }

  // The wait is only 1 ms because WaitUntil calls this between rounds of event handling; a long
  // wait here would block the GUI thread.
  bool Stalled() { return content_.WaitForStall(1ms); }

  const test::TestMedia& media_;
  std::filesystem::path programDir_;
  test::FakeSite site_;
  test::ContentServer content_;
  SharedState state_;
  // Built before the window, so it already watches when the first box can open. No declines the
  // offer to open the finished video.
  test::MessageBoxAnswerer answerer_{QMessageBox::No};
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(DownloadWindowTest, JobReportsThroughTheWindowAndAsksAtTheEnd) {
  ParseAndDownload();
  ASSERT_TRUE(test::WaitUntil([this] { return !program_->Jobs().Running(); }, 120s));

  // Exactly one box also means that start-up asked nothing.
  ASSERT_EQ(answerer_.Boxes().size(), 1u);
  EXPECT_EQ(answerer_.Boxes().front().text, QStringLiteral("下载完成,是否打开视频"));
  EXPECT_EQ(answerer_.Boxes().front().buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(
      Get<QLabel>(Control::StatusLabel)->text().startsWith(QStringLiteral("下载完成,目录:")));
  EXPECT_EQ(Get<QProgressBar>(Control::ProgressBar)->value(), 0);
  // The whole folder is compared, so a leftover partial file would fail this as well as a wrong
  // name.
  EXPECT_EQ(FileNames(programDir_ / "moive"), std::vector<std::string>{kTitle + ".mp4"});
}

TEST_F(DownloadWindowTest, SecondDownloadWhileOneRunsIsRefused) {
  content_.InjectFault(kVideoPath, {test::FaultKind::Stall, std::nullopt, 1});
  ParseAndDownload();
  ASSERT_TRUE(test::WaitUntil([this] { return Stalled(); }));
  // The window stays usable during a job.
  Click(Control::ConvertButton);
  EXPECT_FALSE(Get<QLineEdit>(Control::BvEdit)->text().isEmpty());
  Click(Control::DownloadButton);
  // No wait is needed: the box runs its own event loop inside the click, and the answerer's timer
  // closes it there.
  ASSERT_EQ(answerer_.Boxes().size(), 1u);
  EXPECT_EQ(answerer_.Boxes().front().text, QStringLiteral("已有下载任务进行中,请等待完成"));
  EXPECT_TRUE(program_->Jobs().Running());
}

TEST_F(DownloadWindowTest, ClosingInTheMiddleOfATransferEndsTheJobAtOnce) {
  content_.InjectFault(kVideoPath, {test::FaultKind::Stall, std::nullopt, 1});
  ParseAndDownload();
  ASSERT_TRUE(test::WaitUntil([this] { return Stalled(); }));

  const auto asked = std::chrono::steady_clock::now();
  program_->Window().close();
  // The stall is never released before this point, so the job can only have ended by being
  // cancelled, not by finishing its transfer.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  EXPECT_FALSE(program_->Jobs().Running());
  EXPECT_TRUE(answerer_.Boxes().empty());
  EXPECT_TRUE(FileNames(programDir_ / "cache").empty());
  EXPECT_TRUE(FileNames(programDir_ / "moive").empty());
}

TEST_F(DownloadWindowTest, ProgramGoingAwayWithItsWindowOpenEndsTheJob) {
  content_.InjectFault(kVideoPath, {test::FaultKind::Stall, std::nullopt, 1});
  ParseAndDownload();
  ASSERT_TRUE(test::WaitUntil([this] { return Stalled(); }));
  // Unlike the test above, nothing closes the window first, so destroying the program has to end
  // the job by itself.
  ASSERT_TRUE(program_->Window().isVisible());

  const auto asked = std::chrono::steady_clock::now();
  program_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  EXPECT_TRUE(FileNames(programDir_ / "cache").empty());
}

TEST_F(DownloadWindowTest, BarShowsPercentRateAndTimeLeftBesideTheStatusLine) {
  // About three seconds for the video, so the bar is caught in the middle; the cap
  // paces each of the job's connections. One connection: with as many in flight as
  // the test video has ranges, every step would come at the start.
  state_.settings.connections = 1;
  const int connections = state_.settings.connections;
  // For example, a video of 3,000,000 bytes over one connection gives a cap of 1,000,000 bytes a
  // second.
  const auto cap = static_cast<std::int64_t>(media_.avcVideo.bytes.size() / 3) / connections;
  content_.SetRateCap(cap);
  ParseAndDownload();
  auto* bar = Get<QProgressBar>(Control::ProgressBar);
  auto* status = Get<QLabel>(Control::StatusLabel);
  // Matches lines such as "37% · 1.2 MB/s · 剩余 00:02" and captures the figure and its unit. The
  // opening line with dashes does not match, so it is tracked separately.
  const QRegularExpression measured(
      QStringLiteral("^\\d+% · (\\d+(?:\\.\\d)?) (B|KB|MB)/s · 剩余 \\d\\d:\\d\\d$"));
  bool sawFirstLine = false;
  std::vector<QString> lines, statuses;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        if (bar->isTextVisible()) {
          const QString text = bar->text();
          if (text == QStringLiteral("0% · -- B/s · 剩余 --:--")) sawFirstLine = true;
          // Only repeats in a row are dropped, and both lists grow together, so index i pairs a
          // bar text with the status shown at that same moment.
          if (measured.match(text).hasMatch() && (lines.empty() || lines.back() != text)) {
            lines.push_back(text);
            statuses.push_back(status->text());
          }
        }
        return !program_->Jobs().Running();
      },
      120s));

  EXPECT_TRUE(sawFirstLine);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].toStdString());
    const auto match = measured.match(lines[i]);
    const double scale = match.captured(2) == QStringLiteral("MB")   ? 1e6
                         : match.captured(2) == QStringLiteral("KB") ? 1e3
                                                                     : 1;
    // The status line keeps its own texts meanwhile.
    const bool video = statuses[i].startsWith(QStringLiteral("下载视频中...剩余 "));
    EXPECT_TRUE(video || statuses[i].startsWith(QStringLiteral("下载音频中...剩余 ")))
        << statuses[i].toStdString();
    // The server paces the video's ranges, each connection on its own: a faster
    // figure is a wrong one. (The audio is smaller than one paced piece and arrives
    // at once.)
    if (video) {
      // With a cap of 1,000,000 and one connection, "1.5 MB/s" still passes and "1.6 MB/s" fails.
      // The margin leaves room for uneven arrival and rounding.
      EXPECT_LE(match.captured(1).toDouble() * scale, 1.5 * static_cast<double>(cap) * connections);
    }
  }
  // Once the job is over the bar is plain again.
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("下载完成,目录:")));
}

}  // namespace
}  // namespace bv
