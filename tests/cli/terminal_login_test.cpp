#include "cli/terminal_login.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fake_passport.h"
#include "fake_site.h"
#include "instant_login_clock.h"
#include "login/qr_matrix.h"

namespace bv {
namespace {

using S = LoginState;
using P = test::PollStep;

// The command line's form: the code as half blocks, then a line per state; the
// cookie is returned, never printed.
TEST(TerminalLoginTest, PrintsTheCodeAndTheStatesButNotTheCookie) {
  test::FakeSite site;
  test::FakePassport passport(site);
  passport.SetScripts({{P::NotScanned, P::Scanned, P::Confirmed}});
  test::InstantLoginClock clock;
  LoginOptions options;
  options.passportOrigin = site.origin();
  options.clock = &clock;
  std::ostringstream out;
  const Result<LoginEnd> result = RunTerminalLogin(options, std::stop_token(), out);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->state, S::LoggedIn);
  EXPECT_EQ(result->sessionCookie, passport.SessionCookie());

  const std::string url =
      "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&"
      "qrcode_key=" +
      passport.Keys().at(0) + "&from=";
  EXPECT_EQ(out.str(), RenderHalfBlocks(*EncodeQr(url)) +
                           std::string(StateLine(S::WaitingForScan)) + "\n" +
                           std::string(StateLine(S::Scanned)) + "\n" +
                           std::string(StateLine(S::LoggedIn)) + "\n");
  EXPECT_EQ(out.str().find("SESSDATA"), std::string::npos);
  EXPECT_EQ(out.str().find(passport.SessionCookie()), std::string::npos);
}

}  // namespace
}  // namespace bv
