#include "login/qr_login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_passport.h"
#include "fake_site.h"
#include "instant_login_clock.h"

namespace bv {
namespace {

using test::PollStep;
using namespace std::chrono_literals;

using InstantClock = test::InstantLoginClock;

enum class Origin { Passport, Unreachable };

struct FlowCase {
  const char* name;
  std::vector<std::vector<PollStep>> scripts;  // per generated key
  // One list of states per run; a second run is the refresh after an expiry.
  std::vector<std::vector<LoginState>> expectedRuns;
  Origin origin = Origin::Passport;
  bool cancelOnScan = false;  // another thread stops the flow once "scanned" is seen
};

using S = LoginState;
using P = PollStep;

const FlowCase kFlowCases[] = {
    // 180 s at one poll per 2 s: the flow gives up the key by itself.
    {.name = "NotScannedUntilTheKeyRunsOut",
     .scripts = {{P::NotScanned}},
     .expectedRuns = {{S::WaitingForScan, S::Expired}}},
    {.name = "ScannedThenExpired",
     .scripts = {{P::NotScanned, P::Scanned, P::Scanned, P::Expired}},
     .expectedRuns = {{S::WaitingForScan, S::Scanned, S::Expired}}},
    {.name = "ExpiredThenRefreshed",
     .scripts = {{P::NotScanned, P::Expired}, {P::Scanned, P::Confirmed}},
     .expectedRuns = {{S::WaitingForScan, S::Expired},
                      {S::WaitingForScan, S::Scanned, S::LoggedIn}}},
    {.name = "Success",
     .scripts = {{P::NotScanned, P::NotScanned, P::Scanned, P::Confirmed}},
     .expectedRuns = {{S::WaitingForScan, S::Scanned, S::LoggedIn}}},
    {.name = "SuccessWithTheCookieOnlyInTheAddress",
     .scripts = {{P::Scanned, P::ConfirmedUrlOnly}},
     .expectedRuns = {{S::WaitingForScan, S::Scanned, S::LoggedIn}}},
    {.name = "ConfirmedWithoutCookie",
     .scripts = {{P::ConfirmedNoCookie}},
     .expectedRuns = {{S::WaitingForScan, S::UnexpectedAnswer}}},
    {.name = "HostUnreachable",
     .scripts = {{P::NotScanned}},
     .expectedRuns = {{S::NetworkFailure}},
     .origin = Origin::Unreachable},
    {.name = "HostStallsMidPoll",
     .scripts = {{P::NotScanned, P::Stall}},
     .expectedRuns = {{S::WaitingForScan, S::NetworkFailure}}},
    {.name = "NotJson",
     .scripts = {{P::Scanned, P::NotJson}},
     .expectedRuns = {{S::WaitingForScan, S::Scanned, S::UnexpectedAnswer}}},
    {.name = "UnknownState",
     .scripts = {{P::UnknownState}},
     .expectedRuns = {{S::WaitingForScan, S::UnexpectedAnswer}}},
    {.name = "CancelledMidPoll",
     .scripts = {{P::Scanned, P::Scanned, P::Confirmed}},
     .expectedRuns = {{S::WaitingForScan, S::Scanned, S::Cancelled}},
     .origin = Origin::Passport,
     .cancelOnScan = true},
};

class QrLoginFlowTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(QrLoginFlowTest, StatesAndCookie) {
  const FlowCase& row = GetParam();
  test::FakeSite site;
  test::FakePassport passport(site);
  passport.SetScripts(row.scripts);
  passport.SetStallMilliseconds(2500);

  InstantClock instant;
  LoginOptions options;
  options.passportOrigin =
      row.origin == Origin::Passport ? site.origin() : test::UnreachableOrigin();
  options.requestTimeoutSeconds = 1;
  // A cancel must wake a real two-second wait; everything else runs in virtual time.
  options.clock = row.cancelOnScan ? nullptr : &instant;

  std::vector<std::string> urls;
  for (const auto& expected : row.expectedRuns) {
    std::stop_source stop;
    std::jthread canceller;
    std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
    std::vector<LoginState> seen;
    const auto observer = [&](const LoginUpdate& update) {
      seen.push_back(update.state);
      if (update.state == S::WaitingForScan) urls.push_back(update.qrUrl);
      if (update.state == S::Scanned && row.cancelOnScan && !canceller.joinable())
        canceller = std::jthread([&stop, &cancelledAt] {
          std::this_thread::sleep_for(100ms);
          cancelledAt = std::chrono::steady_clock::now();
          stop.request_stop();
        });
    };
    const Result<LoginEnd> result = RunQrLogin(options, stop.get_token(), observer);
    const auto ended = std::chrono::steady_clock::now();

    EXPECT_EQ(seen, expected);
    // The two failure states are failures that say why; the other ends are values.
    const bool failure =
        expected.back() == S::NetworkFailure || expected.back() == S::UnexpectedAnswer;
    ASSERT_EQ(result.has_value(), !failure);
    if (!result) {
      EXPECT_EQ(FailedState(result.error()), expected.back());
      EXPECT_FALSE(result.error().message.empty());
    } else {
      EXPECT_EQ(result->state, expected.back());
      // Exactly the value as issued, still URL-encoded; none of the other cookies.
      EXPECT_EQ(result->sessionCookie,
                result->state == S::LoggedIn ? passport.SessionCookie() : std::string());
    }
    // The poll wait is two seconds; a cancel must end it well before that.
    if (row.cancelOnScan) {
      EXPECT_LT(ended - cancelledAt.load(), 500ms);
    }
  }

  // Each run showed its own key's scan address, decoded from \u0026.
  const auto keys = passport.Keys();
  ASSERT_EQ(urls.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(urls[i],
              "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&"
              "qrcode_key=" +
                  keys[i] + "&from=");
  // The passport never gets a cookie from us.
  for (const auto& request : site.Requests()) EXPECT_FALSE(request.cookie) << request.target;
}

INSTANTIATE_TEST_SUITE_P(States, QrLoginFlowTest, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QrLoginFlowTest, PollsAboutEveryTwoSecondsUntilTheLifetimeEnds) {
  test::FakeSite site;
  test::FakePassport passport(site);
  InstantClock clock;
  LoginOptions options;
  options.passportOrigin = site.origin();
  options.clock = &clock;
  const Result<LoginEnd> result = RunQrLogin(options, std::stop_token(), {});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->state, S::Expired);
  // Polls at 2, 4, ..., 178 s; at 180 s the key is gone without another request.
  EXPECT_EQ(site.RequestsTo("/x/passport-login/web/qrcode/poll").size(), 89u);
  EXPECT_EQ(site.RequestsTo("/x/passport-login/web/qrcode/generate").size(), 1u);
}

}  // namespace
}  // namespace bv
