// bvsave-cli's login, logout and whoami as a user runs them: the real program
// against the fake site's scripted QR sign-in, with a keyring of the test's own
// (a private session bus with a GNOME keyring daemon) or with no keyring at all.
// Whatever happens, the session cookie never shows in the program's output or in
// any file under its HOME.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cli_fixture.h"
#include "fake_passport.h"
#include "private_keyring.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
using P = PollStep;

const std::string kAccountName = U8(u8"测试用户");

class CliLoginTest : public CliTest {
 protected:
  CliLoginTest() : passport(site) {
    site.AcceptSession(passport.SessionCookie());
    SetVariable("BVSAVE_PASSPORT_ORIGIN", site.origin());
    // The login comes from the keyring in these tests, not from the environment.
    SetVariable("BVSAVE_SESSDATA", std::nullopt);
    // The scripted sign-ins take several polls each, which need not be two seconds
    // apart here.
    SetVariable("BVSAVE_TEST_LOGIN_POLL_MS", "20");
  }

  // Starts a keyring of the test's own and points the program at it; false when
  // there is none to be had. Leaves the keyring empty.
  bool UseKeyring() {
    keyring_ = std::make_unique<PrivateKeyring>();
    if (!keyring_->Running()) return false;
    SetVariable("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    // The daemon takes a moment to claim its name on the bus.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (RunCli({"logout"}).status == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Runs the program and keeps what it printed, for the secret check at the end.
  CliRun Run(const std::vector<std::string>& arguments) {
    CliRun run = RunCli(arguments);
    printed_ += run.out + run.err;
    return run;
  }

  // The cookie, as issued and percent-decoded, is in no output and no file below
  // the program's HOME.
  void ExpectSecretNowhere() {
    const std::string issued = passport.SessionCookie();
    std::string decoded;
    for (std::size_t i = 0; i < issued.size(); ++i) {
      if (issued[i] == '%' && i + 2 < issued.size()) {
        decoded += static_cast<char>(std::stoi(issued.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += issued[i];
      }
    }
    for (const std::string& secret : {issued, decoded})
      EXPECT_EQ(printed_.find(secret), std::string::npos) << secret;
    for (const auto& entry : fs::recursive_directory_iterator(programDir)) {
      // The program's own copy is no file it wrote.
      if (!entry.is_regular_file() || entry.path() == programDir / "bvsave-cli") continue;
      const std::string content = ReadAll(entry.path());
      for (const std::string& secret : {issued, decoded})
        EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
    }
  }

  FakePassport passport;
  std::unique_ptr<PrivateKeyring> keyring_;
  std::string printed_;
};

// Sign in, use it, sign out: each row runs one command after the rows before it.
TEST_F(CliLoginTest, LoginWhoamiLogoutAgainstAPrivateKeyring) {
  if (!UseKeyring()) GTEST_SKIP() << "no keyring daemon to test against";

  // The first key runs out, the second is scanned and confirmed, the third expires.
  passport.SetScripts({{P::Expired}, {P::Scanned, P::Confirmed}, {P::NotScanned, P::Expired}});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> inOut;  // texts stdout contains
    std::string inErr;
  };
  const Case cases[] = {
      {.name = "nobody is logged in yet",
       .arguments = {"whoami"},
       .status = 3,
       .inOut = {"not logged in"},
       .inErr = ""},
      {.name = "the code runs out",
       .arguments = {"login"},
       .status = 1,
       .inOut = {"\u2580", "the code has expired"},
       .inErr = ""},
      {.name = "still nobody",
       .arguments = {"whoami"},
       .status = 3,
       .inOut = {"not logged in"},
       .inErr = ""},
      {.name = "scanned and confirmed",
       .arguments = {"login"},
       .status = 0,
       .inOut = {"\u2584", "scan the code", "scanned; confirm on the phone",
                 "logged in as " + kAccountName, "kept in the system keyring"},
       .inErr = ""},
      {.name = "the keyring's login is used",
       .arguments = {"whoami"},
       .status = 0,
       .inOut = {kAccountName + "\n"},
       .inErr = ""},
      {.name = "a lookup sends it",
       .arguments = {"info", "BV1good"},
       .status = 0,
       .inOut = {U8(u8"好 视频")},
       .inErr = ""},
      {.name = "a login that cannot be confirmed keeps the one stored",
       .arguments = {"login"},
       .status = 1,
       .inOut = {"the code has expired"},
       .inErr = ""},
      {.name = "still the same account",
       .arguments = {"whoami"},
       .status = 0,
       .inOut = {kAccountName},
       .inErr = ""},
      {.name = "logged out",
       .arguments = {"logout"},
       .status = 0,
       .inOut = {"removed from the system keyring"},
       .inErr = ""},
      {.name = "gone",
       .arguments = {"whoami"},
       .status = 3,
       .inOut = {"not logged in"},
       .inErr = ""},
      {.name = "logging out twice is harmless",
       .arguments = {"logout"},
       .status = 0,
       .inOut = {"logged out"},
       .inErr = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.inOut)
      EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
  }
  // The lookup went out with the login from the keyring.
  const auto pages = site.RequestsTo("/video/BV1good");
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages.front().cookie.value_or("").find("SESSDATA=" + passport.SessionCookie()),
            std::string::npos);
  EXPECT_EQ(passport.Keys().size(), 3u);
  ExpectSecretNowhere();
}

// BVSAVE_SESSDATA wins over the keyring, even empty: running without a login is
// a choice.
TEST_F(CliLoginTest, TheEnvironmentWinsOverTheKeyring) {
  if (!UseKeyring()) GTEST_SKIP() << "no keyring daemon to test against";
  passport.SetScripts({{P::Confirmed}});
  ASSERT_EQ(Run({"login"}).status, 0);

  SetVariable("BVSAVE_SESSDATA", "");
  const CliRun empty = Run({"whoami"});
  EXPECT_EQ(empty.status, 3);
  EXPECT_NE(empty.out.find("not logged in"), std::string::npos);
  SetVariable("BVSAVE_SESSDATA", "someone%2Celse");
  const CliRun other = Run({"whoami"});
  EXPECT_EQ(other.status, 3) << other.err;
  EXPECT_NE(other.err.find("does not accept"), std::string::npos);
  ExpectSecretNowhere();
}

// Ctrl-C while the code waits for a scan ends the program at once, storing nothing.
TEST_F(CliLoginTest, CtrlCCancelsTheLoginPromptly) {
  if (!UseKeyring()) GTEST_SKIP() << "no keyring daemon to test against";
  // The real interval: the signal must wake a wait of two seconds, and the script
  // must not run to its end before the signal comes.
  SetVariable("BVSAVE_TEST_LOGIN_POLL_MS", std::nullopt);
  passport.SetScripts({{P::NotScanned, P::Scanned, P::Scanned, P::Confirmed}});

  const pid_t pid = Start({"login"});
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (ReadAll(OutPath()).find("scan the code") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  const auto asked = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  const CliRun run = Finish(pid);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
  EXPECT_EQ(run.status, 130) << run.out << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos);
  printed_ += run.out + run.err;
  EXPECT_EQ(Run({"whoami"}).status, 3);
  ExpectSecretNowhere();
}

// No Secret Service on the session bus: the lookups go on without a login, at
// once and without a word; login refuses before asking anyone to scan.
TEST_F(CliLoginTest, WithoutAKeyring) {
  SetVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  passport.SetScripts({{P::Confirmed}});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string inOut, inErr;
    bool errEmpty;
  };
  const Case cases[] = {
      {.name = "login cannot keep the cookie",
       .arguments = {"login"},
       .status = 1,
       .inOut = "",
       .inErr = "could not be stored",
       .errEmpty = false},
      {.name = "logout has nothing to remove it from",
       .arguments = {"logout"},
       .status = 1,
       .inOut = "",
       .inErr = "could not be removed",
       .errEmpty = false},
      {.name = "whoami",
       .arguments = {"whoami"},
       .status = 3,
       .inOut = "not logged in",
       .inErr = "",
       .errEmpty = true},
      {.name = "info goes on without a login",
       .arguments = {"info", "BV1good"},
       .status = 0,
       .inOut = U8(u8"好 视频"),
       .inErr = "",
       .errEmpty = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    const CliRun run = Run(c.arguments);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    if (c.errEmpty) {
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_TRUE(passport.Keys().empty());
  ExpectSecretNowhere();
}

}  // namespace
}  // namespace bv::test
