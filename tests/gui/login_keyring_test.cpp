// A sign-in from the window lands in the keyring, and signing out removes it,
// against the tests' private keyring.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/qt/qt_program.h"
#include "config/settings.h"
#include "fake_passport.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "keyring/keyring.h"

namespace bv {
namespace {

TEST(LoginKeyringTest, SignInStoresTheCookieAndSignOutDeletesIt) {
  SystemKeyring keyring;
  // The daemon takes a moment to claim its name on the bus.
  for (int attempt = 0; attempt < 50 && !keyring.DeleteSessionCookie(); ++attempt)
    QTest::qWait(100);
  if (!keyring.DeleteSessionCookie()) GTEST_SKIP() << "no keyring daemon to test against";

  test::FakeSite site;
  test::FakePassport passport(site);
  site.AcceptSession(passport.SessionCookie());
  SharedState state;
  state.settings.siteOrigin = state.settings.apiOrigin = state.settings.passportOrigin =
      site.origin();
  state.settings.sessionCookie = passport.SessionCookie();
  state.settings.programDirectory = QDir::tempPath().toStdString();
  test::MessageBoxAnswerer answerer(QMessageBox::Yes);
  ProgramWindow program(state);
  QtLoginController& login = program.Login();
  login.AfterStartUp(Fail(FailureKind::Login, "refused"));
  ASSERT_TRUE(test::WaitUntil([&] { return login.Dialog() != nullptr; }));

  login.Dialog()->PasteField()->setText(QString::fromStdString(passport.SessionCookie()));
  QTest::mouseClick(login.Dialog()->PasteButton(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return login.SignedIn(); }));
  // Stored: no note about a missing keyring, and the entry reads back.
  EXPECT_FALSE(login.Dialog()->NoteLabel()->isVisible());
  const Result<std::optional<Text>> stored = keyring.ReadSessionCookie();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, passport.SessionCookie());

  QTest::mouseClick(login.Button(), Qt::LeftButton);
  const Result<std::optional<Text>> gone = keyring.ReadSessionCookie();
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  EXPECT_EQ(state.SettingsSnapshot().sessionCookie, "");
}

}  // namespace
}  // namespace bv
