// The window itself: its controls as the user sees them, and which event each
// user action raises.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/qt/qt_window.h"
#include "gui_helpers.h"

namespace bv {
namespace {

// The text a user would read in a control. A progress bar matches none of the casts and gives an
// empty text, which is what its row in the table below expects.
QString ControlText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  return {};
}

// What one control must be when the window has just been made. `className` is compared with the
// name in the meta-object, so a subclass declaring Q_OBJECT would not pass for its base;
// `geometry` is x, y, width and height within the parent.
struct ControlCase {
  Control control;
  const char* className;
  QRect geometry;
  QString text;
};

TEST(QtWindowTest, ControlsHaveTheirNamesPlacesAndFirstContents) {
  const std::vector<ControlCase> cases = {
      {.control = Control::CoverPicture,
       .className = "QLabel",
       .geometry = {32, 16, 134, 179},
       .text = {}},
      {.control = Control::TitleLabel,
       .className = "QLabel",
       .geometry = {184, 8, 472, 24},
       .text = {}},
      {.control = Control::EpisodeLabel,
       .className = "QLabel",
       .geometry = {184, 40, 472, 32},
       .text = {}},
      {.control = Control::DescriptionLabel,
       .className = "QLabel",
       .geometry = {184, 80, 480, 136},
       .text = {}},
      {.control = Control::KindCombo,
       .className = "QComboBox",
       .geometry = {32, 232, 104, 20},
       .text = QStringLiteral("EP")},
      {.control = Control::IdEdit,
       .className = "QLineEdit",
       .geometry = {32, 256, 104, 20},
       .text = QStringLiteral("317772")},
      {.control = Control::ParseButton,
       .className = "QPushButton",
       .geometry = {144, 232, 112, 40},
       .text = QStringLiteral("解析")},
      {.control = Control::QualityCombo,
       .className = "QComboBox",
       .geometry = {32, 288, 104, 20},
       .text = {}},
      {.control = Control::DownloadButton,
       .className = "QPushButton",
       .geometry = {144, 280, 112, 32},
       .text = QStringLiteral("下载")},
      {.control = Control::StatusLabel,
       .className = "QLabel",
       .geometry = {32, 320, 632, 16},
       .text = {}},
      {.control = Control::ProgressBar,
       .className = "QProgressBar",
       .geometry = {32, 344, 624, 24},
       .text = {}},
      {.control = Control::ConverterCaption,
       .className = "QLabel",
       .geometry = {504, 248, 40, 24},
       .text = QStringLiteral("AV转BV")},
      {.control = Control::AvEdit,
       .className = "QLineEdit",
       .geometry = {552, 240, 104, 20},
       .text = QStringLiteral("170001")},
      {.control = Control::BvEdit,
       .className = "QLineEdit",
       .geometry = {552, 264, 104, 20},
       .text = {}},
      {.control = Control::ConvertButton,
       .className = "QPushButton",
       .geometry = {584, 288, 72, 24},
       .text = QStringLiteral("转换")},
  };
  QtWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Ver 1.0.2"));
  EXPECT_EQ(window.geometry(), QRect(50, 50, 687, 410));
  // Equal minimum and maximum sizes are what keep the user from resizing the window, which the
  // fixed places in the table rely on.
  EXPECT_EQ(window.minimumSize(), QSize(687, 410));
  EXPECT_EQ(window.maximumSize(), QSize(687, 410));
  // Ties the table to the list of controls: a control added there without a row here stops the
  // test instead of going unchecked.
  ASSERT_EQ(cases.size(), kAllControls.size());
  for (const ControlCase& c : cases) {
    const std::string_view name = ControlName(c.control);
    SCOPED_TRACE(std::string(name));
    // Tests and tools find the controls by their names.
    auto* widget = window.findChild<QWidget*>(QString::fromUtf8(name.data(), name.size()));
    ASSERT_NE(widget, nullptr);
    // The lookup by name and the lookup by enum value must lead to the same widget, or a test
    // using one would not see what the program does through the other.
    EXPECT_EQ(widget, window.ControlWidget(c.control));
    EXPECT_STREQ(widget->metaObject()->className(), c.className);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_EQ(ControlText(widget), c.text);
  }
  // ControlText sees only the current entry, "EP", so the number of kinds and the second one are
  // checked here.
  auto* kinds = window.ControlAs<QComboBox>(Control::KindCombo);
  ASSERT_EQ(kinds->count(), 2);
  EXPECT_EQ(kinds->itemText(1), QStringLiteral("BV"));
  EXPECT_EQ(window.ControlAs<QComboBox>(Control::QualityCombo)->count(), 0);
  auto* progress = window.ControlAs<QProgressBar>(Control::ProgressBar);
  EXPECT_EQ(progress->value(), 0);
  EXPECT_FALSE(progress->isTextVisible());
  EXPECT_TRUE(window.ControlAs<QLabel>(Control::DescriptionLabel)->wordWrap());
}

TEST(QtWindowTest, SiteTextsInLabelsAreNotMarkup) {
  QtWindow window;
  // A QLabel left at its default guesses the format from the text and would take this for rich
  // text, hiding the tags and trying to load the picture. With plain text the title is shown, and
  // read back, character by character.
  const Text title = "<b>x</b><img src=\"http://127.0.0.1:1/a.png\">";
  window.Port().SetText(Control::TitleLabel, title);
  auto* label = window.ControlAs<QLabel>(Control::TitleLabel);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.Port().GetText(Control::TitleLabel), title);
}

// Replaces the window's actions with recorders: each event appends its name to `raised_`, in the
// order raised, so a test can compare the whole list and notice extra events as well as missing
// ones.
class QtWindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the handler for one event. `name` is copied as a pointer, which is enough because the
    // callers pass string literals, and those live as long as the program.
    auto record = [this](const char* name) {
      return [this, name] {
        // What the window shows at the moment the event runs.
        raised_.push_back(name);
        visibleAtEvent_.push_back(window_.isVisible());
      };
    };
    WindowEvents events;
    events.startUp = record("startUp");
    events.selectIdKind = record("selectIdKind");
    events.runParse = record("runParse");
    events.startDownload = record("startDownload");
    events.convertAvToBv = record("convertAvToBv");
    events.shutdown = record("shutdown");
    // Set before any test shows the window, since showing it is what brings on the start-up event.
    window_.SetEvents(std::move(events));
  }

  // For tests about later events: waits until start-up has been raised and forgets it, so that
  // `raised_` holds only what the test itself causes. `visibleAtEvent_` is not cleared and keeps
  // its start-up entry.
  void ShowAndStart() {
    window_.show();
    ASSERT_TRUE(test::WaitUntil([this] { return !raised_.empty(); }));
    raised_.clear();
  }

  QtWindow window_;
  std::vector<std::string> raised_;
  std::vector<bool> visibleAtEvent_;
};

TEST_F(QtWindowEventsTest, StartUpRunsOnceAfterTheWindowIsShown) {
  // Handles whatever is already queued, to show that making the window and setting its events does
  // not schedule the start-up; only showing it does.
  QApplication::processEvents();
  EXPECT_TRUE(raised_.empty());
  window_.show();
  ASSERT_TRUE(test::WaitUntil([this] { return !raised_.empty(); }));
  EXPECT_EQ(raised_, std::vector<std::string>{"startUp"});
  // The first entry belongs to the start-up, the only event raised so far: the window was already
  // visible when it ran.
  EXPECT_TRUE(visibleAtEvent_.front());
  window_.hide();
  window_.show();
  // Zero-time single shots are posted events, handled in order: once this one has
  // run, a start-up the second show scheduled would have run too.
  bool flushed = false;
  QTimer::singleShot(0, &window_, [&flushed] { flushed = true; });
  ASSERT_TRUE(test::WaitUntil([&flushed] { return flushed; }));
  EXPECT_EQ(raised_, std::vector<std::string>{"startUp"});
}

TEST_F(QtWindowEventsTest, ButtonsRaiseTheirActions) {
  ShowAndStart();
  const std::vector<std::pair<Control, std::string>> cases = {
      {Control::ParseButton, "runParse"},
      {Control::DownloadButton, "startDownload"},
      {Control::ConvertButton, "convertAvToBv"},
  };
  for (const auto& [control, action] : cases) {
    // Cleared for each button, so that the comparison below demands exactly one event per click
    // and no other action beside it.
    raised_.clear();
    // The click is delivered before mouseClick returns, so the event can be checked without
    // waiting.
    QTest::mouseClick(window_.ControlAs<QPushButton>(control), Qt::LeftButton);
    EXPECT_EQ(raised_, std::vector<std::string>{action});
  }
}

TEST_F(QtWindowEventsTest, OnlyTheUsersSelectionOfAKindIsAnEvent) {
  ShowAndStart();
  auto* kinds = window_.ControlAs<QComboBox>(Control::KindCombo);
  // The list starts at 0, so going to 1 and back to 0 changes the selection both times, and
  // neither change may raise the event. It also leaves an entry below for the key press.
  window_.Port().SelectIndex(Control::KindCombo, 1);
  window_.Port().SelectIndex(Control::KindCombo, 0);
  EXPECT_TRUE(raised_.empty());

  kinds->setFocus();
  // On a closed list the Down key moves to the next entry, as a user's choice. QComboBox reports
  // that with activated(), whereas currentIndexChanged() would also report the port's selections
  // above.
  QTest::keyClick(kinds, Qt::Key_Down);
  EXPECT_EQ(kinds->currentIndex(), 1);
  EXPECT_EQ(raised_, std::vector<std::string>{"selectIdKind"});
}

TEST_F(QtWindowEventsTest, ClosingShutsDownOnceAndRaisesNothingAfterwards) {
  ShowAndStart();
  window_.close();
  // close() handles the closing before it returns, so the shutdown is already recorded.
  EXPECT_EQ(raised_, std::vector<std::string>{"shutdown"});
  QTest::mouseClick(window_.ControlAs<QPushButton>(Control::ParseButton), Qt::LeftButton);
  window_.close();
  // The list was not cleared after the first close, so it must still hold that single entry: the
  // click added no "runParse" and the second close no further "shutdown".
  EXPECT_EQ(raised_, std::vector<std::string>{"shutdown"});
}

}  // namespace
}  // namespace bv
