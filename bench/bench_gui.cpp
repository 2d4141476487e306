// bvbench-gui: the program's window, started exactly as bvsave's main starts it,
// driven through one whole download the way a user does it: "BV", the benchmark
// item's identifier, "解析", the first quality, "下载", "No" to opening the video.
// Then prints the process's peak resident size ("peak_kib=") and the seconds from
// the press of "下载" until the job ended, and whether the MP4 came out ("ok=").
//
// With BVBENCH_LIST=N it measures the download list instead: N finished items are
// put in the store ($XDG_DATA_HOME/bvsave/) before the window starts, the list
// window is opened on them, and once it shows every row the peak resident size is
// printed with "rows=".
//
// Settings come from the environment as for bvsave (BVSAVE_SITE_ORIGIN,
// BVSAVE_API_ORIGIN, BVSAVE_SESSDATA, BVSAVE_CONNECTIONS); cache/ and moive/ are
// made next to the executable, so run a copy of it from a folder of its own.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/qt/qt_fonts.h"
#include "app/qt/qt_program.h"
#include "app/qt/qt_session_cookie.h"
#include "config/settings.h"
#include "store/store.h"
#include "util/files.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

// Answers every message box the way the benchmark needs: No to a question, OK
// otherwise. Returns how many boxes were open.
int AnswerMessageBoxes() {
  int open = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    ++open;
    std::cerr << "bvbench-gui: message: " << box->text().toStdString() << std::endl;
    if (QAbstractButton* no = box->button(QMessageBox::No))
      no->click();
    else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
  }
  return open;
}

// N finished items of a list as a user's would look: titles of a realistic
// length, a part label, a quality and the file each went to.
bool FillList(int count) {
  auto store = bv::Store::OpenDefault();
  if (!store) {
    std::cerr << "bvbench-gui: no store: " << store.error().message << std::endl;
    return false;
  }
  std::vector<bv::ListItem> items;
  for (int i = 0; i < count; ++i) {
    bv::ListItem item;
    item.input = "BV1bench" + std::to_string(i);
    item.bvid = item.input;
    item.cid = std::to_string(100000 + i);
    item.title = "【基准】列表中的第 " + std::to_string(i + 1) + " 个视频，标题有这么长";
    item.partLabel = "P1 正片";
    item.quality = 80;
    item.qualityText = "1080P 高清";
    item.state = bv::ItemState::Done;
    item.percent = 100;
    item.outputPath = "/home/user/视频/bvsave/" + item.title + ".mp4";
    items.push_back(std::move(item));
  }
  return static_cast<bool>((*store)->Add(std::move(items)));
}

// Opens the list window and waits (on the driver's timer) until it shows `count`
// rows; then prints the figures and ends the program.
void DriveList(bv::ProgramWindow& program, int count, int& exitCode) {
  bv::QtListWindow* list = program.List().ListWindow();
  if (list == nullptr) {
    program.List().OpenListWindow();
    list = program.List().ListWindow();
    if (list == nullptr) {
      std::cerr << "bvbench-gui: no list window" << std::endl;
      QApplication::exit(1);
    }
    return;
  }
  const int rows = list->Table()->model()->rowCount();
  if (rows < count) return;
  std::cout << "peak_kib=" << PeakResidentKib() << " rows=" << rows << std::endl;
  exitCode = rows == count ? 0 : 1;
  QApplication::exit(exitCode);
}

// Drives the window through one download, a step per tick: types the id and
// parses, picks the first quality and presses download, then waits for the job and
// reports its time and memory.
class DownloadDrive {
 public:
  DownloadDrive(bv::ProgramWindow& program, QString identifier, bv::Text programDirectory)
      : program_(program),
        identifier_(std::move(identifier)),
        programDirectory_(std::move(programDirectory)) {}

  void Tick(int& exitCode) {
    bv::QtWindow& window = program_.Window();
    switch (step_) {
      case Step::Parse:
        window.ControlAs<QComboBox>(bv::Control::KindCombo)->setCurrentIndex(1);
        window.ControlAs<QLineEdit>(bv::Control::IdEdit)->setText(identifier_);
        window.ControlAs<QPushButton>(bv::Control::ParseButton)->click();  // runs the parse
        step_ = Step::Download;
        break;
      case Step::Download: {
        auto* qualities = window.ControlAs<QComboBox>(bv::Control::QualityCombo);
        if (qualities->count() == 0) {
          std::cerr << "bvbench-gui: the parse offered no quality" << std::endl;
          QApplication::exit(1);
          return;
        }
        qualities->setCurrentIndex(0);
        pressed_ = Clock::now();
        window.ControlAs<QPushButton>(bv::Control::DownloadButton)->click();
        step_ = Step::Wait;
        break;
      }
      case Step::Wait:
        if (program_.Jobs().Running()) return;
        exitCode = Report();
        QApplication::exit(exitCode);
        break;
    }
  }

 private:
  enum class Step { Parse, Download, Wait };

  int Report() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - pressed_).count();
    bool finished = false;
    std::error_code error;
    const auto output = std::filesystem::path(bv::NativePath(programDirectory_)) / "moive";
    for (const auto& entry : std::filesystem::directory_iterator(output, error))
      finished = finished || entry.path().extension() == ".mp4";
    std::cout << "peak_kib=" << PeakResidentKib() << " seconds=" << seconds
              << " ok=" << (finished ? 1 : 0) << std::endl;
    return finished ? 0 : 1;
  }

  bv::ProgramWindow& program_;
  const QString identifier_;
  const bv::Text programDirectory_;
  Step step_ = Step::Parse;
  Clock::time_point pressed_;
};

}  // namespace

int main(int argc, char* argv[]) {
  using namespace bv;
  QApplication application(argc, argv);
  UseChineseCapableFont();

  const QByteArray listSize = qgetenv("BVBENCH_LIST");
  const int listCount = listSize.isEmpty() ? -1 : listSize.toInt();
  if (listCount > 0 && !FillList(listCount)) return 1;

  SharedState state;
  state.settings = LoadSettings();
  state.settings.sessionCookie = LoadSessionCookie(state.settings);
  ProgramWindow program(state);
  program.Window().show();

  DownloadDrive drive(program, QString::fromLocal8Bit(qgetenv("BVBENCH_ITEM")),
                      state.settings.programDirectory);
  int exitCode = 1;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (AnswerMessageBoxes() > 0) return;
    if (listCount >= 0)
      DriveList(program, listCount, exitCode);
    else
      drive.Tick(exitCode);
  });
  // The start-up session check runs first.
  QTimer::singleShot(500, [&] { driver.start(); });
  QApplication::exec();
  return exitCode;
}
