/*
 * Runs CheckSession against a local fake site to pin down the one request it sends and which
 * answers count as a signed-in session. Each test that needs a server builds its own FakeSite,
 * passes that site's origin in and checks the returned bool; two of them also read back the
 * recorded requests.
 */
#include "app/check_session.h"

#include <gtest/gtest.h>

#include "fake_site.h"

namespace bv::test {
namespace {

const std::string kSessdata = "9c1e3f5a%2C1735689600%2C4b7d2*71";

TEST(CheckSessionTest, AcceptedCookieIsReportedTrue) {
  FakeSite site;
  site.AcceptSession(kSessdata);
  EXPECT_TRUE(CheckSession(site.origin(), kSessdata));

  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/x/space/myinfo");
  EXPECT_EQ(requests[0].cookie, "SESSDATA=" + kSessdata + ";");
}

TEST(CheckSessionTest, RefusedOrEmptyCookieIsFalse) {
  FakeSite site;
  site.AcceptSession(kSessdata);
  EXPECT_FALSE(CheckSession(site.origin(), "expired%2C1600000000%2Cab12*11"));
  // An empty cookie is not short-cut: the request still goes out, carrying the bare "SESSDATA=;"
  // checked below.
  EXPECT_FALSE(CheckSession(site.origin(), ""));
  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].cookie, "SESSDATA=;");
}

TEST(CheckSessionTest, OnlyACodeThatReadsZeroCounts) {
  FakeSite site;
  std::string body;
  // The handler holds `body` by reference, so each assignment in the loop changes the next answer
  // without registering the handler again.
  site.AddHandler("/x/space/myinfo", [&body](const ServerRequest&, ServerResponse& r) {
    r.SetContent(body, "application/json");
  });
  const std::pair<std::string, bool> cases[] = {
      {R"({"code":0,"message":"0","ttl":1,"data":{"mid":1}})", true},
      {R"({"code":"0"})", true},
      {R"({"code":-101,"message":"账号未登录","ttl":1})", false},
      {R"({"code":"00"})", false},
      {R"({"code":false})", false},
      {R"({"code":null})", false},
      {R"({"data":{"code":0}})", false},
      {R"([{"code":0}])", false},
      {"<html><body>502 Bad Gateway</body></html>", false},
      {"", false},
  };
  // The text "0" passes like the number 0, while "00", false, null and a nested code fail.
  for (const auto& [answer, accepted] : cases) {
    body = answer;
    EXPECT_EQ(CheckSession(site.origin(), kSessdata), accepted) << answer;
  }
}

TEST(CheckSessionTest, NoServerIsFalse) {
  EXPECT_FALSE(CheckSession(UnreachableOrigin(), kSessdata));
}

}  // namespace
}  // namespace bv::test
