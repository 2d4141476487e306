// The whole sign-in from the window by QR code and out again, watched for the one
// thing that must never happen: the secret in a log, on stderr or in a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/qt/qt_login_dialog.h"
#include "app/qt/qt_program.h"
#include "build_paths.h"
#include "config/settings.h"
#include "fake_passport.h"
#include "fake_site.h"
#include "gui_helpers.h"
#include "qr_decode.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using test::DecodeQr;
using test::PollStep;
using namespace std::chrono_literals;

// A home of the test's own, with stderr and Qt's messages caught for the run.
class CaughtOutput {
 public:
  CaughtOutput() {
    std::string pattern = (fs::temp_directory_path() / "bvsave-login-XXXXXX").string();
    home_ = mkdtemp(pattern.data());
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      const fs::path folder = std::string(name) == "HOME" ? home_ : home_ / name;
      fs::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    std::fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    const int log = open((home_ / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDERR_FILENO);
    close(log);
    messages_ = &messages;
    previous_ =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
          messages_->push_back(text.toStdString());
        });
  }
  ~CaughtOutput() {
    Restore();
    fs::remove_all(home_);
  }
  void Restore() {
    if (savedStderr_ < 0) return;
    qInstallMessageHandler(previous_);
    std::fflush(stderr);
    dup2(savedStderr_, STDERR_FILENO);
    close(savedStderr_);
    savedStderr_ = -1;
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // Every file below the home whose bytes contain `secret`.
  std::vector<std::string> FilesHolding(const std::string& secret) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), {});
      if (bytes.find(secret) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }
  std::vector<std::string> messages;

 private:
  static inline std::vector<std::string>* messages_ = nullptr;
  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int savedStderr_ = -1;
  QtMessageHandler previous_ = nullptr;
};

TEST(LoginFlowTest, SignInByQrCodeAndOutAgainLeavesNoTraceOfTheSecret) {
  CaughtOutput caught;
  test::FakeSite site;
  test::FakePassport passport(site);
  const std::string secret = passport.SessionCookie();
  site.AcceptSession(secret);
  passport.SetScripts({{PollStep::NotScanned, PollStep::NotScanned, PollStep::NotScanned,
                        PollStep::NotScanned, PollStep::Scanned, PollStep::Scanned,
                        PollStep::Scanned, PollStep::Scanned, PollStep::Confirmed}});
  SharedState state;
  state.settings.siteOrigin = site.origin();
  state.settings.apiOrigin = site.origin();
  state.settings.passportOrigin = site.origin();
  state.settings.programDirectory = QDir::tempPath().toStdString();
  test::MessageBoxAnswerer answerer(QMessageBox::Yes);

  // Start-up without a cookie: the rejection, then the offer, answered "yes".
  auto program = std::make_unique<ProgramWindow>(state);
  QtLoginController& login = program->Login();
  login.SetPollInterval(100ms);
  program->Window().show();
  ASSERT_TRUE(test::WaitUntil([&] { return login.Dialog() != nullptr; }));
  ASSERT_EQ(answerer.Boxes().size(), 2u);
  EXPECT_EQ(answerer.Boxes()[1].text, QStringLiteral("尚未登录,是否现在扫码登录?"));
  QtLoginDialog* dialog = login.Dialog();
  EXPECT_TRUE(dialog->isModal());

  // The status line as it changes.
  std::vector<QString> statuses;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (login.Dialog() == nullptr) return;
    const QString now = login.Dialog()->StatusLabel()->text();
    if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
  });
  watch.start(5);

  ASSERT_TRUE(test::WaitUntil(
      [&] { return dialog->StatusLabel()->text() == QStringLiteral("已扫描,请在手机上确认"); }));
  // What the phone reads is the address the passport handed out.
  const auto keys = passport.Keys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(DecodeQr(dialog->QrLabel()->pixmap().toImage()),
            std::vector<std::string>{"https://passport.bilibili.com/h5-app/passport/login/scan?"
                                     "navhide=1&qrcode_key=" +
                                     keys[0] + "&from="});
  const QString folder = QString::fromUtf8(test::build_paths::kScreenshotDir);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/login-dialog.png")));

  ASSERT_TRUE(
      test::WaitUntil([&] { return dialog->StatusLabel()->text() == QStringLiteral("登录成功"); }));
  watch.stop();
  // The brief "fetching" line before the first code may come before the watch.
  std::erase(statuses, QStringLiteral("正在获取二维码..."));
  EXPECT_EQ(statuses, (std::vector<QString>{QStringLiteral("请使用手机客户端扫描二维码"),
                                            QStringLiteral("已扫描,请在手机上确认"),
                                            QStringLiteral("登录成功")}));
  EXPECT_EQ(state.SettingsSnapshot().sessionCookie, secret);
  // No keyring on this bus: kept for this run, and the dialog says so.
  EXPECT_TRUE(dialog->NoteLabel()->isVisible());
  EXPECT_EQ(login.Button()->text(), QStringLiteral("退出登录"));
  EXPECT_TRUE(
      test::WaitUntil([&] { return login.Button()->toolTip() == QStringLiteral("测试用户"); }));
  dialog->close();
  ASSERT_TRUE(test::WaitUntil([&] { return login.Dialog() == nullptr; }));

  // In effect at once: the next lookup sends it.
  const std::size_t boxesBeforeLookup = answerer.Boxes().size();
  QTest::mouseClick(program->Window().ControlAs<QPushButton>(Control::ParseButton), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return !site.RequestsTo("/bangumi/play/ep317772").empty(); }));
  // The lookup's failure notice is answered, and the sign-in button free again,
  // before going on.
  ASSERT_TRUE(test::WaitUntil(
      [&] { return answerer.Boxes().size() > boxesBeforeLookup && login.Button()->isEnabled(); }));
  const auto pages = site.RequestsTo("/bangumi/play/ep317772");
  EXPECT_NE(pages.back().cookie.value_or("").find("SESSDATA=" + secret + ";"), std::string::npos);

  // Out again, after saying yes.
  const std::size_t boxes = answerer.Boxes().size();
  QTest::mouseClick(login.Button(), Qt::LeftButton);
  ASSERT_GT(answerer.Boxes().size(), boxes);
  EXPECT_EQ(answerer.Boxes()[boxes].text, QStringLiteral("确定要退出登录吗?"));
  EXPECT_EQ(state.SettingsSnapshot().sessionCookie, "");
  EXPECT_EQ(login.Button()->text(), QStringLiteral("登录"));
  EXPECT_EQ(login.Button()->toolTip(), QString());

  // In again by pasting: the no-keyring note was said once already.
  QTest::mouseClick(login.Button(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return login.Dialog() != nullptr; }));
  login.Dialog()->PasteField()->setText(QString::fromStdString(secret));
  QTest::mouseClick(login.Dialog()->PasteButton(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return login.SignedIn(); }));
  EXPECT_FALSE(login.Dialog()->NoteLabel()->isVisible());
  ASSERT_TRUE(test::WaitUntil([&] { return login.Dialog() == nullptr; }));
  program.reset();

  caught.Restore();
  const std::string decoded = "5e8b2f4a,1780000000,3c1d7*c1CjB9x2LQmK8rT0vW4yZ6aB3dF5gH7jL9";
  ASSERT_EQ(secret.substr(0, 10), "5e8b2f4a%2");
  for (const std::string& form : {secret, decoded, secret.substr(secret.size() - 24)}) {
    EXPECT_EQ(caught.FilesHolding(form), std::vector<std::string>{}) << "stderr or a file";
    for (const std::string& message : caught.messages)
      EXPECT_EQ(message.find(form), std::string::npos) << "Qt message";
  }
}

}  // namespace
}  // namespace bv
