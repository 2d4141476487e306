// The download list in the real window, offscreen: items added after 解析, two
// running at once, one failing and tried again, one removed; then the window is
// closed mid-transfer and opened again on the same database, and the list comes
// back with its states and goes on.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <cstdlib>

#include "app/qt/qt_list_window.h"
#include "app/qt/qt_program.h"
#include "download_fixture.h"
#include "gui_helpers.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// One test takes a download list through its life: items are added from the main window, their
// states are read from the list window's model, and a second ProgramWindow then picks up what the
// first one left. XDG_DATA_HOME points into the test's own folder before any window is built and
// stays the same for both runs. The helpers find items by id, not by row, since rows shift when
// one is removed. Faults have to be injected before the item they are meant for is added.
class ListWindowTest : public DownloadTest {
 protected:
  ListWindowTest() {
    ::setenv("XDG_DATA_HOME", (programDir / "data").c_str(), 1);
    state.settings.requestIntervalMs = 0;
    site.AcceptSession("sess%2Cdata");
    // C alone gets the single-file answer, so a fault on that file's path leaves the other three
    // untouched.
    for (const char* id : {"1listA", "1listB", "1listD"}) AddVideo(id, DashPlayInfo(80));
    AddVideo("1listC", SinglePlayInfo(80));
  }
  ~ListWindowTest() override {
    content.ReleaseStalls();
    program.reset();
  }

  void AddVideo(const std::string& id, std::string playInfo) {
    VideoItem item;
    item.id = id;
    // Gives each video its own number, counting up from 8100 in the order they are added.
    item.cid = std::to_string(8100 + nextCid_++);
    item.title = "list " + id;
    item.playInfoByQuality = {{80, std::move(playInfo)}};
    site.AddVideo(item);
  }

  void OpenProgram() {
    program = std::make_unique<ProgramWindow>(state);
    program->List().SetNotifier([this](const QString&, const QString& body) {
      notifications.push_back(body);
    });
    // A fixed answer keeps the notifications independent of which window has the focus.
    program->List().SetAttentionCheck([] { return false; });
    program->Window().show();
    program->List().OpenListWindow();
    ASSERT_NE(program->List().ListWindow(), nullptr);
  }

  QtWindow& Window() { return program->Window(); }
  // Valid only after OpenProgram, which checks that the list window exists.
  QtListWindow& List() { return *program->List().ListWindow(); }

  // 解析 of a video, then 加入列表.
  void ParseAndAdd(const std::string& id) {
    Window().ControlAs<QComboBox>(Control::KindCombo)->setCurrentIndex(1);
    Window().ControlAs<QLineEdit>(Control::IdEdit)->setText(QString::fromStdString(id));
    QTest::mouseClick(Window().ControlAs<QPushButton>(Control::ParseButton), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil(
        [&] { return Window().ControlAs<QComboBox>(Control::QualityCombo)->count() > 0; }));
    const int rows = List().Model().rowCount();
    Window().findChild<QPushButton*>(QStringLiteral("加入列表"))->click();
    ASSERT_TRUE(WaitUntil([&] { return List().Model().rowCount() == rows + 1; }));
  }

  int RowOf(const std::string& id) {
    for (int i = 0; i < List().Model().rowCount(); ++i)
      if (List().Model().RowAt(i)->item.input == id) return i;
    // StateOf turns -1 into "(none)", so waiting on an id that is not listed times out instead of
    // reading a row that does not exist.
    return -1;
  }
  QString StateOf(const std::string& id) {
    const int row = RowOf(id);
    return row < 0 ? QStringLiteral("(none)") : QtListModel::StateText(*List().Model().RowAt(row));
  }
  // Compares only the start, because a failed state carries its reason after the colon.
  bool WaitForState(const std::string& id, const QString& prefix) {
    return WaitUntil([&] { return StateOf(id).startsWith(prefix); }, 60s);
  }
  void Press(const std::string& id, const QString& button) {
    List().Table()->selectRow(RowOf(id));
    List().findChild<QPushButton*>(button)->click();
  }

  int nextCid_ = 0;
  std::unique_ptr<ProgramWindow> program;
  std::vector<QString> notifications;
};

TEST_F(ListWindowTest, RunsTwoAtOnceRetriesRemovesAndComesBackAfterARestart) {
  // Outlives both programs, so boxes from either run are answered.
  MessageBoxAnswerer boxes(QMessageBox::Yes);
  OpenProgram();
  List().findChild<QSpinBox*>(QStringLiteral("同时下载"))->setValue(2);
  // A and B hang on their first video request; C's file is refused.
  content.InjectFault(kHevcPath, {FaultKind::Stall, std::nullopt, 2});
  // A count this high outlasts the job's retries, so C ends as failed instead of recovering.
  content.InjectFault(kSinglePath, {FaultKind::Forbidden, std::nullopt, 1000});
  ParseAndAdd("1listA");
  ParseAndAdd("1listB");
  ParseAndAdd("1listC");
  ASSERT_TRUE(content.WaitForStall(20s, 2));
  ASSERT_TRUE(WaitForState("1listA", QStringLiteral("下载中")));
  ASSERT_TRUE(WaitForState("1listB", QStringLiteral("下载中")));
  // Holds only while the two stalls occupy both places, so it is checked before they are released.
  EXPECT_EQ(StateOf("1listC"), QStringLiteral("等待"));
  content.ReleaseStalls();
  ASSERT_TRUE(WaitForState("1listA", QStringLiteral("完成")));
  ASSERT_TRUE(WaitForState("1listB", QStringLiteral("完成")));
  ASSERT_TRUE(WaitForState("1listC", QStringLiteral("失败:"))) << StateOf("1listC").toStdString();
  // The prefix "失败:" is three characters long, so anything longer includes a reason.
  EXPECT_GT(StateOf("1listC").size(), 3);  // says why
  ASSERT_TRUE(WaitUntil([&] { return !notifications.empty(); }));
  EXPECT_EQ(notifications.front(), QStringLiteral("完成 2 项,失败 1 项"));
  const int outputColumn = QtListModel::Output;
  EXPECT_TRUE(List().Model().data(List().Model().index(RowOf("1listA"), outputColumn),
                                  Qt::DisplayRole)
                  .toString()
                  .endsWith(QStringLiteral(".mp4")));

  // The refusal has to be lifted before the retry, or C would fail again.
  content.ClearFaults();
  Press("1listC", QStringLiteral("重试"));
  ASSERT_TRUE(WaitForState("1listC", QStringLiteral("完成")));
  Press("1listB", QStringLiteral("移除"));
  ASSERT_TRUE(WaitUntil([&] { return List().Model().rowCount() == 2; }));
  EXPECT_EQ(RowOf("1listB"), -1);

  // D's video is in, its audio hangs, when the window closes.
  content.InjectFault(kAudioPath, {FaultKind::Stall, std::nullopt, 1});
  ParseAndAdd("1listD");
  ASSERT_TRUE(content.WaitForStall(20s));
  program->Window().close();
  program.reset();
  // Released only once the first program is gone, so D cannot finish in the first run.
  content.ReleaseStalls();

  OpenProgram();
  // A, C and D remain; B was removed.
  ASSERT_EQ(List().Model().rowCount(), 3);
  EXPECT_EQ(StateOf("1listA"), QStringLiteral("完成"));
  EXPECT_EQ(StateOf("1listC"), QStringLiteral("完成"));
  // Nothing is pressed in the second run: D has to go on by itself.
  ASSERT_TRUE(WaitForState("1listD", QStringLiteral("完成")));
}

}  // namespace
}  // namespace bv::test
