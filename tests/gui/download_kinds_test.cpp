// Every kind of item from the real window to the finished MP4: parse as a user
// does, pick a quality, press "下载", answer the closing question; the file lands
// in moive/ under its exact name with the expected streams, and cache/ keeps
// nothing of the job.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "content_server.h"
#include "download_fixture.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "net/code_pages.h"
#include "play_info.h"
#include "short_retry_pauses.h"
#include "test_media.h"
#include "test_text.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using test::U8;

// Drives the real window against two local servers: site_ gives the pages and play information,
// content_ the media bytes from another origin. The program directory is a fresh temporary folder
// for each test, so no output, cache or player is left over from an earlier one.
class DownloadKindsTest : public ::testing::Test {
 protected:
  DownloadKindsTest() : media_(test::GeneratedTestMedia()) {
    std::string folder = (std::filesystem::temp_directory_path() / "bvsave-kinds-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own buffer, and the name is
    // final only after the call.
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    programDir_ = folder;
    // These paths must match the ones Dash and Single put into their answers.
    for (const auto& [path, bytes] : {std::pair{"/avc.m4s", &media_.avcVideo.bytes},
                                      std::pair{"/hevc.m4s", &media_.hevcVideo.bytes},
                                      std::pair{"/audio.m4s", &media_.audio.bytes},
                                      std::pair{"/single.flv", &media_.singleFile.bytes}})
      content_.AddStream(path, *bytes);
    // i counts from 0 and piece numbers from 1. Main and backup paths serve the same bytes, so
    // either address leads to the same finished file.
    for (std::size_t i = 0; i < media_.flvPieces.size(); ++i)
      for (const bool backup : {false, true})
        content_.AddStream(test::PiecePath(static_cast<int>(i) + 1, backup),
                           media_.flvPieces[i].bytes);
    AddItems();
    site_.AcceptSession("sess1");
    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.sessionCookie = "sess1";
    state_.settings.programDirectory = Utf8ToAnsi(programDir_.string());
    state_.settings.retryPauses = test::ShortRetryPauses();
    // The settings, with both origins pointing to site_, must be in state_ before the window is
    // built, because the program sends a request as it starts.
    program_ = std::make_unique<ProgramWindow>(state_);
    program_->Window().show();
  }

  ~DownloadKindsTest() override {
    // The window goes first, while the servers, the state and the folder it works with still
    // exist.
    program_.reset();
    std::error_code ignored;
    // This overload reports file errors through its argument; an exception leaving a destructor
    // would end the process.
    std::filesystem::remove_all(programDir_, ignored);
  }

  // The stream list is the same for each quality and just the declared quality differs. 80 comes
  // in AVC and HEVC, 64 in AVC alone, so the table expects hevc at index 0 and h264 at index 1.
  std::string Dash(int quality, bool withAudio) const {
    const std::string at = content_.otherHostOrigin();
    test::PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = test::StandardQualities();
    playShape.video = {{80, "avc1.640032", at + "/avc.m4s", media_.avcVideo.initialization},
                       {80, "hev1.1.6.L150.90", at + "/hevc.m4s", media_.hevcVideo.initialization},
                       {64, "avc1.64001F", at + "/avc.m4s", media_.avcVideo.initialization}};
    if (withAudio)
      playShape.audio = {{30280, "mp4a.40.2", at + "/audio.m4s", media_.audio.initialization}};
    return test::PlayInfoJson(playShape);
  }

  std::string Single(int quality) const {
    test::PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = test::StandardQualities();
    playShape.durlUrls = {content_.otherHostOrigin() + "/single.flv"};
    return test::PlayInfoJson(playShape);
  }

  // The video in three pieces as the site lists them: out of order, each with its
  // size, length and a backup.
  std::string Pieces(int quality) const {
    const std::string at = content_.otherHostOrigin();
    test::PlayAnswerShape spec;
    spec.quality = quality;
    spec.qualities = test::StandardQualities();
    // Indexed by piece number, not by place in the list: piece 1 lasts 2000 ms, pieces 2 and 3
    // last 1000 ms each.
    const std::int64_t lengths[] = {2000, 1000, 1000};
    // The order field alone tells where a piece belongs; joined as listed, the video would start
    // with its third piece.
    for (const int order : {3, 1, 2}) {
      test::DurlSegment segment;
      segment.order = order;
      // The size is taken from the same bytes that content_ serves, so the two agree.
      segment.size = static_cast<std::int64_t>(media_.flvPieces[order - 1].bytes.size());
      segment.lengthMs = lengths[order - 1];
      segment.url = at + test::PiecePath(order) + "?deadline=1700000000&orderid=0,3";
      segment.backupUrls = {at + test::PiecePath(order, true) + "?orderid=1,3"};
      spec.durl.push_back(segment);
    }
    return test::PlayInfoJson(spec);
  }

  void AddItems() {
    const auto video = [](const std::string& id, const std::string& title) {
      test::VideoItem item;
      item.id = id;
      // Made from the length of the identifier: "1audio" gives 96 and the seven-character ones
      // give 97, so the cid does not tell those apart.
      item.cid = "9" + std::to_string(id.size());
      item.title = title;
      item.desc = "d";
      return item;
    };
    auto withAudio = video("1audio", U8(u8"有声 视频"));
    withAudio.playInfoByQuality = {{80, Dash(80, true)}, {64, Dash(64, true)}};
    // The page carries quality 80 while the table picks index 1, quality 64, so this item covers a
    // change of quality after parsing.
    withAudio.pageQuality = 80;
    auto silent = video("1silent", U8(u8"无声"));
    silent.playInfoByQuality = {{80, Dash(80, false)}};
    auto forced = video("1forced", U8(u8"强制"));
    // With no play information in the page, it has to come from the answers for 16 and 80; the
    // table then picks 80.
    forced.shape = test::VideoPageShape::WithoutPlayInfo;
    forced.playInfoByQuality = {{16, Dash(16, true)}, {80, Dash(80, true)}};
    auto single = video("1single", U8(u8"单文件"));
    single.playInfoByQuality = {{32, Single(32)}, {80, Single(80)}};
    auto pieces = video("1pieces", U8(u8"分段"));
    pieces.playInfoByQuality = {{32, Pieces(32)}, {80, Pieces(80)}};
    for (const auto* item : {&withAudio, &silent, &forced, &single, &pieces}) site_.AddVideo(*item);
    test::EpisodeItem episode;
    episode.epId = "327107";
    episode.cid = "6006";
    episode.bvid = "BV1ep";
    // The file name is made from this title and titleFormat, 某科学-第1话.mp4; longTitle has no part in
    // it.
    episode.seriesTitle = U8(u8"某科学");
    episode.titleFormat = U8(u8"第1话");
    episode.longTitle = U8(u8"初遇");
    episode.cover = "//127.0.0.1:1/c.png";
    episode.playInfoByQuality = {{64, Dash(64, true)}, {80, Dash(80, true)}};
    site_.AddEpisode(episode);
  }

  template <typename Widget>
  Widget* Get(Control control) {
    return program_->Window().ControlAs<Widget>(control);
  }
  void Click(Control control) { QTest::mouseClick(Get<QPushButton>(control), Qt::LeftButton); }

  // What a user does: the kind (moving the combo box by keyboard raises the
  // user-selection event), the identifier, "解析", a quality, "下载".
  void ParseAndDownload(int kind, const std::string& identifier, int quality) {
    auto* kinds = Get<QComboBox>(Control::KindCombo);
    if (kinds->currentIndex() != kind) {
      kinds->setFocus();
      // The kinds used are 0 and 1, so one key press is enough to get from either to the other.
      QTest::keyClick(kinds, kind == 1 ? Qt::Key_Down : Qt::Key_Up);
    }
    // A failed ASSERT leaves just this function and the caller goes on, so the caller needs its
    // own check that a download took place.
    ASSERT_EQ(kinds->currentIndex(), kind);
    Get<QLineEdit>(Control::IdEdit)->setText(QString::fromStdString(identifier));
    Click(Control::ParseButton);
    auto* qualities = Get<QComboBox>(Control::QualityCombo);
    // Checked straight after the click without waiting, so parsing has to be done when the click
    // returns.
    ASSERT_EQ(qualities->count(), 4);
    qualities->setCurrentIndex(quality);
    Click(Control::DownloadButton);
    // Must hold before the wait below, which would otherwise succeed at once for a job that never
    // started.
    ASSERT_TRUE(program_->Jobs().Running());
    ASSERT_TRUE(test::WaitUntil([this] { return !program_->Jobs().Running(); }, 120s));
  }

  // A missing folder gives an empty list and no exception, so an empty result does not prove that
  // the folder exists. Directory order is unspecified, so sort before comparing more than one
  // name.
  static std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      names.push_back(entry.path().filename().string());
    return names;
  }

  const test::TestMedia& media_;
  std::filesystem::path programDir_;
  test::FakeSite site_;
  test::ContentServer content_;
  // Declared before program_, so it outlives the window built from it.
  SharedState state_;
  test::MessageBoxAnswerer answerer_{QMessageBox::No};
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(DownloadKindsTest, EveryKindEndsAsOneMp4InTheOutputFolder) {
  ASSERT_TRUE(test::WaitUntil([this] { return !site_.RequestsTo("/x/space/myinfo").empty(); }));
  // The player stand-in records what it was started with.
  const auto record = programDir_ / "player-argument";
  std::filesystem::create_directories(programDir_ / "player");
  // The script writes its argument count and first argument, as in "1|/folder/file.mp4". The
  // stream is a temporary that closes at the end of the statement, so the script is complete
  // before it is started.
  std::ofstream(programDir_ / "player" / "player")
      << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << "'\n";
  // A newly written file is not executable, and the script could not be started without this.
  std::filesystem::permissions(programDir_ / "player" / "player",
                               std::filesystem::perms::owner_all);

  struct Case {
    const char* name;
    int kind;  // 0 EP, 1 BV
    std::string identifier;
    int quality;  // index into 80, 64, 32, 16
    std::string output;
    std::vector<std::string> codecs;
    QMessageBox::StandardButton answer;
  };
  // The row answering Yes must stay last: it leaves the record file behind, and the rows answering
  // No expect that file not to exist.
  const Case cases[] = {
      {.name = "DASH video with audio",
       .kind = 1,
       .identifier = "1audio",
       .quality = 1,
       .output = U8(u8"有声 视频.mp4"),
       .codecs = {"h264", "aac"},
       .answer = QMessageBox::No},
      {.name = "DASH video without audio",
       .kind = 1,
       .identifier = "1silent",
       .quality = 0,
       .output = U8(u8"无声.mp4"),
       .codecs = {"hevc"},
       .answer = QMessageBox::No},
      {.name = "forced-path video",
       .kind = 1,
       .identifier = "1forced",
       .quality = 0,
       .output = U8(u8"强制.mp4"),
       .codecs = {"hevc", "aac"},
       .answer = QMessageBox::No},
      {.name = "DASH episode",
       .kind = 0,
       .identifier = "327107",
       .quality = 1,
       .output = U8(u8"某科学-第1话.mp4"),
       .codecs = {"h264", "aac"},
       .answer = QMessageBox::No},
      {.name = "single-file video in three pieces",
       .kind = 1,
       .identifier = "1pieces",
       .quality = 2,
       .output = U8(u8"分段-.mp4"),
       .codecs = {"h264", "aac"},
       .answer = QMessageBox::No},
      {.name = "single-file video, opened",
       .kind = 1,
       .identifier = "1single",
       .quality = 2,
       .output = U8(u8"单文件-.mp4"),
       .codecs = {"h264", "aac"},
       .answer = QMessageBox::Yes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the download, because the box is answered while ParseAndDownload is still
    // waiting.
    answerer_.SetAnswer(c.answer);
    const std::size_t boxesBefore = answerer_.Boxes().size();
    ParseAndDownload(c.kind, c.identifier, c.quality);

    const std::filesystem::path output = programDir_ / "moive" / c.output;
    // Boxes add up over the rows, so growth shows that this row brought one; it also means back()
    // has an element.
    ASSERT_GT(answerer_.Boxes().size(), boxesBefore);
    EXPECT_EQ(answerer_.Boxes().back().text, QStringLiteral("下载完成,是否打开视频"));
    EXPECT_EQ(Get<QLabel>(Control::StatusLabel)->text(),
              QStringLiteral("下载完成,目录:") + QString::fromStdString(output.string()));
    EXPECT_EQ(Get<QProgressBar>(Control::ProgressBar)->value(), 0);
    // Exactly one file, so neither a partial file nor one from the row before may be present.
    EXPECT_EQ(FileNames(programDir_ / "moive"), std::vector<std::string>{c.output});
    EXPECT_TRUE(FileNames(programDir_ / "cache").empty());
    const test::ProbedFile probed = test::Probe(output);
    EXPECT_EQ(probed.codecs, c.codecs);
    // All of it: a video in pieces is longer than the others.
    const double seconds = c.identifier == "1pieces" ? media_.piecesSeconds : media_.seconds;
    // The slack of 0.15 s is well below the 1 s listed for the shortest piece, so a missing piece
    // fails here.
    EXPECT_NEAR(probed.seconds, seconds, 0.15);

    if (c.answer == QMessageBox::Yes) {
      // The stand-in creates its file before it writes what it was given.
      std::string argument;
      // The player is a separate process and may write after the job has ended. The file is opened
      // anew on each try, and while it is missing or empty the wait goes on.
      EXPECT_TRUE(test::WaitUntil(
          [&] {
            std::ifstream in(record);
            argument.assign(std::istreambuf_iterator<char>(in), {});
            return !argument.empty();
          },
          10s));
      // The leading 1 shows that the path arrived as a single argument.
      EXPECT_EQ(argument, "1|" + output.string());
    } else {
      EXPECT_FALSE(std::filesystem::exists(record));
    }
    // Empties moive/ for the next row, whose check allows just its own file.
    std::filesystem::remove(output);
  }
}

}  // namespace
}  // namespace bv
