// The session cookie from the system keyring, against a private keyring.

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "app/qt/qt_session_cookie.h"
#include "keyring/keyring.h"

namespace bv {
namespace {

// Runs a keychain job to its end; true without error.
bool Finish(QKeychain::Job* job) {
  QEventLoop loop;
  bool done = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  job->setAutoDelete(false);
  job->start();
  if (!done) loop.exec();
  const bool ok = done && job->error() == QKeychain::NoError;
  delete job;
  return ok;
}

bool Store(const QString& value) {
  auto* job = new QKeychain::WritePasswordJob(QStringLiteral("bvsave"));
  job->setKey(QStringLiteral("SESSDATA"));
  job->setTextData(value);
  return Finish(job);
}

bool Forget() {
  auto* job = new QKeychain::DeletePasswordJob(QStringLiteral("bvsave"));
  job->setKey(QStringLiteral("SESSDATA"));
  return Finish(job);
}

class SessionCookieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The daemon takes a moment to claim its name on the bus.
    for (int attempt = 0; attempt < 50 && !Store(QStringLiteral("probe")); ++attempt)
      QEventLoop().processEvents(QEventLoop::AllEvents, 100);
    if (!Store(QStringLiteral("probe"))) GTEST_SKIP() << "no keyring daemon to test against";
  }
};

TEST_F(SessionCookieTest, KeyringEntryIsTheCookieUnlessTheEnvironmentGivesOne) {
  const std::string stored = "31b2f6c1%2C1767225600%2Ca4f1e*c2";
  ASSERT_TRUE(Store(QString::fromStdString(stored)));
  Settings settings;
  EXPECT_EQ(LoadSessionCookie(settings), stored);

  settings.sessionCookie = "from-environment";
  settings.sessionCookieFromEnvironment = true;
  EXPECT_EQ(LoadSessionCookie(settings), "from-environment");

  // An empty BVSAVE_SESSDATA still wins: running without a login is a choice.
  settings.sessionCookie.clear();
  EXPECT_EQ(LoadSessionCookie(settings), "");
}

TEST_F(SessionCookieTest, NoEntryGivesAnEmptyCookie) {
  ASSERT_TRUE(Forget());
  EXPECT_EQ(LoadSessionCookie(Settings()), "");
}

// What the sign-in does with the keyring: store, read back, delete.
TEST_F(SessionCookieTest, StoreReadDeleteRoundTrip) {
  SystemKeyring keyring;
  const Text cookie = "5e8b2f4a%2C1780000000%2C3c1d7%2Ac1CjB9";
  EXPECT_TRUE(keyring.StoreSessionCookie(cookie));
  const Result<std::optional<Text>> read = keyring.ReadSessionCookie();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, cookie);
  EXPECT_EQ(LoadSessionCookie(Settings()), cookie);

  EXPECT_TRUE(keyring.DeleteSessionCookie());
  const Result<std::optional<Text>> gone = keyring.ReadSessionCookie();
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  // Deleting nothing is no failure: signing out twice is harmless.
  EXPECT_TRUE(keyring.DeleteSessionCookie());
}

}  // namespace
}  // namespace bv
