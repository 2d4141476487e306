// Without any keyring (the tests' environment points the session bus nowhere) the
// program starts with an empty cookie, at once and without a word.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app/qt/qt_session_cookie.h"
#include "gui_helpers.h"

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

}  // namespace
}  // namespace bv
