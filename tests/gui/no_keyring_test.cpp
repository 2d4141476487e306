// Without any keyring (the tests' environment points the session bus nowhere) the
// program starts with an empty cookie, at once and without a word.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/qt/qt_session_cookie.h"
#include "gui_helpers.h"
#include "keyring/keyring.h"

namespace bv {
namespace {

TEST(NoKeyringTest, CookieIsEmptyAndNothingIsShown) {
  test::MessageBoxAnswerer answerer;
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(LoadSessionCookie(Settings()), "");
  EXPECT_LT(elapsed.elapsed(), std::chrono::milliseconds(kKeyringTimeout).count());
  EXPECT_TRUE(answerer.Boxes().empty());

  Settings fromEnvironment;
  fromEnvironment.sessionCookie = "abc%2C1";
  fromEnvironment.sessionCookieFromEnvironment = true;
  EXPECT_EQ(LoadSessionCookie(fromEnvironment), "abc%2C1");
}

// Without a keyring service every operation says so, quickly, and nothing is kept.
TEST(NoKeyringTest, StoreReadAndDeleteReportNoKeyring) {
  test::MessageBoxAnswerer answerer;
  SystemKeyring keyring;
  QElapsedTimer elapsed;
  elapsed.start();
  const Result<void> stored = keyring.StoreSessionCookie("abc%2C1");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind, FailureKind::NoKeyring) << stored.error().message;
  const Result<std::optional<Text>> read = keyring.ReadSessionCookie();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, FailureKind::NoKeyring);
  const Result<void> deleted = keyring.DeleteSessionCookie();
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, FailureKind::NoKeyring);
  EXPECT_LT(elapsed.elapsed(), std::chrono::milliseconds(kKeyringTimeout).count());
  EXPECT_TRUE(answerer.Boxes().empty());
}

}  // namespace
}  // namespace bv
