// The sign-in dialog in the real window, offscreen, driven as a user would: the
// button, the start-up follow-ups, an expired code and its refresh, a pasted cookie.
// The tests' session bus goes nowhere, so this is also the run without a keyring.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/qt/qt_login_dialog.h"
#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "fake_passport.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "qr_decode.h"

namespace bv {
namespace {

using test::DecodeQr;
using test::PollStep;
using namespace std::chrono_literals;

// The tests run the window against a fake site and a fake passport that share one server, with all
// three origins in the settings pointing there. The session cookie and the box answer are set
// before the window is built and shown, because start-up acts on both. A successful sign-in writes
// the cookie back into the shared state, where Cookie reads it. The dialog may not exist, so a
// test calls OpenDialog before it uses the dialog's parts.
class LoginDialogTest : public ::testing::Test {
 protected:
  LoginDialogTest() {
    state_.settings.siteOrigin = site_.origin();
    state_.settings.apiOrigin = site_.origin();
    state_.settings.passportOrigin = site_.origin();
    state_.settings.programDirectory = QDir::tempPath().toStdString();
    // Makes the cookie that the passport hands out one that the site accepts.
    site_.AcceptSession(passport_.SessionCookie());
  }

  // Shows the window and lets the start-up sequence and its questions run.
  void Start() {
    program_ = std::make_unique<ProgramWindow>(state_);
    // Set before the window is shown, so even a dialog opened during start-up polls at this pace.
    program_->Login().SetPollInterval(50ms);
    program_->Window().show();
    ASSERT_TRUE(test::WaitUntil([this] { return program_->StartUpEnded(); }));
  }

  QtLoginController& login() { return program_->Login(); }
  QtLoginDialog* dialog() { return login().Dialog(); }
  // Without a dialog this is empty, so WaitForStatus keeps waiting instead of following a null
  // pointer.
  QString Status() { return dialog() ? dialog()->StatusLabel()->text() : QString(); }
  bool WaitForStatus(const QString& text) {
    return test::WaitUntil([&] { return Status() == text; }, 10s);
  }
  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& box : answerer_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  void OpenDialog() {
    QTest::mouseClick(login().Button(), Qt::LeftButton);
    // The dialog can be open before its code has been fetched, so its existence alone is not
    // enough.
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && !dialog()->QrUrl().empty(); }));
  }
  void Paste(const QString& text) {
    dialog()->PasteField()->setFocus();
    // An earlier refused text may still be in the field, and typing would add to it.
    dialog()->PasteField()->clear();
    QTest::keyClicks(dialog()->PasteField(), text);
    QTest::mouseClick(dialog()->PasteButton(), Qt::LeftButton);
  }
  Text Cookie() const { return state_.SettingsSnapshot().sessionCookie; }

  test::FakeSite site_;
  // Takes site_ in its constructor, so it has to be declared after it.
  test::FakePassport passport_{site_};
  SharedState state_;
  // The tests switch this to No before start-up, because a Yes to the start-up offer would open
  // the dialog by itself.
  test::MessageBoxAnswerer answerer_{QMessageBox::Yes};
  std::unique_ptr<ProgramWindow> program_;
};

const QString kWaiting = QStringLiteral("请使用手机客户端扫描二维码");
const QString kExpired = QStringLiteral("二维码已失效");
const QString kSuccess = QStringLiteral("登录成功");

TEST_F(LoginDialogTest, ButtonSitsBelowTheProgressBarAndTheWindowKeepsItsShape) {
  state_.settings.sessionCookie = "refused";
  answerer_.SetAnswer(QMessageBox::No);
  Start();
  QPushButton* button = login().Button();
  // The button ends at x 656 and y 400, inside the window of 687 by 410 checked below.
  EXPECT_EQ(button->geometry(), QRect(584, 376, 72, 24));
  EXPECT_EQ(button->text(), QStringLiteral("登录"));
  EXPECT_EQ(program_->Window().size(), QSize(687, 410));
  EXPECT_EQ(program_->Window().windowTitle(), QStringLiteral("Ver 1.0.2"));
  for (const Control control : kAllControls)
    EXPECT_FALSE(
        button->geometry().intersects(program_->Window().ControlWidget(control)->geometry()))
        << program_->Window().ControlWidget(control)->objectName().toStdString();
}

// After the start-up message, and only after it: the one follow-up for each case.
TEST_F(LoginDialogTest, StartUpFollowUps) {
  struct Case {
    const char* name;
    std::string cookie;
    bool unreachable;
    std::vector<QString> boxes;
    QString buttonText, tooltip;
  };
  const QString rejected = QStringLiteral("该版本已失效,请等待更新");
  const Case cases[] = {
      {.name = "no cookie",
       .cookie = "",
       .unreachable = false,
       .boxes = {rejected, QStringLiteral("尚未登录,是否现在扫码登录?")},
       .buttonText = QStringLiteral("登录"),
       .tooltip = {}},
      {.name = "refused cookie",
       .cookie = "expired%2C0",
       .unreachable = false,
       .boxes = {rejected, QStringLiteral("登录已过期,是否重新登录?")},
       .buttonText = QStringLiteral("登录"),
       .tooltip = {}},
      {.name = "no site",
       .cookie = "expired%2C0",
       .unreachable = true,
       .boxes = {rejected, QStringLiteral("无法连接站点,请检查网络")},
       .buttonText = QStringLiteral("登录"),
       .tooltip = {}},
      {.name = "accepted",
       .cookie = passport_.SessionCookie(),
       .unreachable = false,
       .boxes = {},
       .buttonText = QStringLiteral("退出登录"),
       .tooltip = QStringLiteral("测试用户")},
  };
  answerer_.SetAnswer(QMessageBox::No);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.settings.sessionCookie = c.cookie;
    // Set again for each case, so the one after "no site" reaches the server again.
    state_.settings.apiOrigin = c.unreachable ? test::UnreachableOrigin() : site_.origin();
    // The answerer lives through all cases and its list keeps growing. With two boxes in each of
    // the first three cases, the last one starts at 6 and has to end at 6.
    const std::size_t before = answerer_.Boxes().size();
    program_ = std::make_unique<ProgramWindow>(state_);
    program_->Window().show();
    ASSERT_TRUE(test::WaitUntil([this] { return program_->StartUpEnded(); }));
    const auto& boxes = answerer_.Boxes();
    std::vector<QString> shown;
    for (std::size_t i = before; i < boxes.size(); ++i) shown.push_back(boxes[i].text);
    EXPECT_EQ(shown, c.boxes);
    // The unreachable site gets a plain note, the others a yes/no question.
    if (c.boxes.size() == 2) {
      // The two sides have to agree: a lone OK button exactly when the site is unreachable. The
      // accepted case is skipped because it opens no box, and back() would be one from an earlier
      // case.
      EXPECT_EQ(boxes.back().buttons == QMessageBox::StandardButtons(QMessageBox::Ok),
                c.unreachable);
    }
    EXPECT_EQ(login().Button()->text(), c.buttonText);
    EXPECT_EQ(login().Button()->toolTip(), c.tooltip);
    // Answered "no": no dialog.
    EXPECT_EQ(dialog(), nullptr);
    // Without this, the next make_unique would build the new window while the old one still
    // existed.
    program_.reset();
  }
}

TEST_F(LoginDialogTest, ExpiredCodeIsRefreshedWithANewKey) {
  // One script for each code: the first expires after a poll, and the second, fetched by the
  // refresh, stays unscanned.
  passport_.SetScripts({{PollStep::NotScanned, PollStep::Expired}, {PollStep::NotScanned}});
  answerer_.SetAnswer(QMessageBox::No);
  Start();
  OpenDialog();
  EXPECT_TRUE(WaitForStatus(kExpired));
  EXPECT_TRUE(dialog()->RefreshButton()->isVisible());
  // Kept so that the wait below can tell the new address from the old. That wait also rules out an
  // empty address, which would differ from the old one too.
  const std::string first = dialog()->QrUrl();

  QTest::mouseClick(dialog()->RefreshButton(), Qt::LeftButton);
  ASSERT_TRUE(
      test::WaitUntil([&] { return dialog()->QrUrl() != first && !dialog()->QrUrl().empty(); }));
  EXPECT_TRUE(WaitForStatus(kWaiting));
  EXPECT_FALSE(dialog()->RefreshButton()->isVisible());
  const auto keys = passport_.Keys();
  // One key for opening the dialog and one for the refresh. The address has to carry the second,
  // and the picture has to decode to that same address.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(dialog()->QrUrl().find(keys[1]), std::string::npos);
  EXPECT_EQ(DecodeQr(dialog()->QrLabel()->pixmap().toImage()),
            std::vector<std::string>{dialog()->QrUrl()});
  EXPECT_EQ(Cookie(), "");

  // Closing the dialog stops the polling.
  dialog()->close();
  // Lets a poll already under way at closing arrive before the count is taken. The 300 ms after it
  // would fit about six polls at 50 ms, so polling that went on would show.
  QTest::qWait(200);
  const std::size_t polls = site_.RequestsTo("/x/passport-login/web/qrcode/poll").size();
  QTest::qWait(300);
  EXPECT_EQ(site_.RequestsTo("/x/passport-login/web/qrcode/poll").size(), polls);
}

TEST_F(LoginDialogTest, PastedCookieIsCheckedBeforeItCounts) {
  answerer_.SetAnswer(QMessageBox::No);
  Start();
  OpenDialog();
  // The first text fails on its format; the second has the right form, but the site does not
  // accept it.
  const struct {
    QString pasted;
    QString status;
  } refusals[] = {
      {QStringLiteral("not a cookie"), QStringLiteral("SESSDATA 格式不正确")},
      {QStringLiteral("wrong%2C1"), QStringLiteral("SESSDATA 无效或已过期")},
  };
  for (const auto& refusal : refusals) {
    Paste(refusal.pasted);
    EXPECT_TRUE(WaitForStatus(refusal.status)) << Status().toStdString();
    EXPECT_EQ(Cookie(), "");
    EXPECT_FALSE(login().SignedIn());
  }
  // As copied from a browser's cookie list, name and all.
  Paste(QStringLiteral(" SESSDATA=") + QString::fromStdString(passport_.SessionCookie()) +
        QStringLiteral("; "));
  EXPECT_TRUE(WaitForStatus(kSuccess));
  // The stored value is the bare cookie: the leading space, the name and the trailing separator
  // are gone.
  EXPECT_EQ(Cookie(), passport_.SessionCookie());
  EXPECT_EQ(login().Button()->text(), QStringLiteral("退出登录"));
  // The user's name may arrive later than the sign-in itself, so the tooltip is waited for while
  // the button text is checked at once.
  EXPECT_TRUE(
      test::WaitUntil([&] { return login().Button()->toolTip() == QStringLiteral("测试用户"); }));
  // The field never shows what was typed.
  EXPECT_EQ(dialog()->PasteField()->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace bv
