/*
 * Keeps the sign-in button, the dialog, the secret store and the shared cookie in step. A cookie
 * from the dialog arrives in Keep, which stores it, puts it into the shared state and starts a
 * background check for the account name; SignOut takes it out again. nameGeneration_ ties a
 * check's answer to the sign-in that asked for it, and the answer is queued to the GUI thread
 * through context_, so the worker touches no widget.
 */
#include "app/qt/qt_login_controller.h"

#include <QPushButton>

#include "app/qt/qt_login_dialog.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_window.h"
#include "app/window_port.h"
#include "app/window_texts.h"
#include "config/settings.h"

namespace bv {
namespace {

// In the free strip below the progress bar, clear of the window's own controls.
constexpr int kButtonLeft = 584, kButtonTop = 376, kButtonWidth = 72, kButtonHeight = 24;

}  // namespace

QtLoginController::QtLoginController(QtWindow& window, SharedState& state, SecretStore& store)
    : window_(window), state_(state), store_(store) {
  button_ = new QPushButton(&window);
  button_->setObjectName(QStringLiteral("登录按钮"));
  button_->setGeometry(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] {
    if (signedIn_)
      SignOut();
    else
      OpenDialog();
  });
  ShowSignedOut();
}

QtLoginController::~QtLoginController() {
  ++nameGeneration_;
  nameCheck_.request_stop();
  if (nameCheck_.joinable()) nameCheck_.join();
  // The dialog is a child of the window, which outlives this object, and its callback uses this
  // controller, so it must go first. If it is already gone, the QPointer is null and the delete
  // does nothing.
  delete dialog_.data();
}

void QtLoginController::AfterStartUp(const Result<Account>& check) {
  const WindowTexts& texts = WindowTexts::Get();
  WindowPort& port = window_.Port();
  if (check) {
    ShowSignedIn(check->name);
    return;
  }
  if (check.error().kind == FailureKind::Network) {
    // Signing in needs the site as much as everything else: no offer.
    port.ShowMessage(texts.siteUnreachable, MessageButtons::Ok);
    return;
  }
  // An empty BVSAVE_SESSDATA says "no login" on purpose; do not ask.
  if (state_.settings.sessionCookieFromEnvironment && state_.settings.sessionCookie.empty()) return;
  // A cookie that was set but did not pass the check gets the expired text; with none set it is
  // the plain offer.
  const Text& question =
      state_.settings.sessionCookie.empty() ? texts.loginOffer : texts.loginExpired;
  if (port.ShowMessage(question, MessageButtons::YesNo) == MessageAnswer::Yes) OpenDialog();
}

void QtLoginController::OpenDialog() {
  if (dialog_) {
    dialog_->raise();
    return;
  }
  LoginOptions flow;
  flow.passportOrigin = state_.settings.passportOrigin;
  flow.pollInterval = pollInterval_;
  dialog_ = new QtLoginDialog(
      flow, state_.settings.apiOrigin, [this](const Text& cookie) { return Keep(cookie); },
      &window_);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  dialog_->show();
}

void QtLoginController::SignOut() {
  if (window_.Port().ShowMessage(WindowTexts::Get().logoutQuestion, MessageButtons::YesNo) !=
      MessageAnswer::Yes)
    return;
  // Without a keyring there is nothing stored to delete; the cookie goes anyway.
  static_cast<void>(store_.DeleteSessionCookie());
  state_.SetSessionCookie({});
  ShowSignedOut();
}

void QtLoginController::HoldButton(bool held) {
  if (button_) button_->setEnabled(!held);
}

QString QtLoginController::Keep(const Text& cookie) {
  const Result<void> stored = store_.StoreSessionCookie(cookie);
  state_.SetSessionCookie(cookie);
  // The name is not known yet, so the tooltip stays empty until the check answers.
  ShowSignedIn({});

  // The name for the tooltip, without a word to the user whatever the answer.
  nameCheck_.request_stop();
  if (nameCheck_.joinable()) nameCheck_.join();
  const int generation = ++nameGeneration_;
  // Cookie and origin are captured by value, so the thread does not read state_ while the GUI
  // thread may change it.
  nameCheck_ = std::jthread(
      [this, generation, cookie, apiOrigin = state_.settings.apiOrigin](std::stop_token stop) {
        const Result<Account> check = CheckAccount(apiOrigin, cookie, stop);
        if (!check) return;
        QMetaObject::invokeMethod(
            &context_,
            [this, generation, name = check->name] {
              // In a new controller the first Keep runs as generation 2; signing out makes it 3,
              // so an answer still queued for 2 cannot show the button as signed in again.
              if (generation == nameGeneration_ && signedIn_ && button_) ShowSignedIn(name);
            },
            Qt::QueuedConnection);
      });

  // The note is given once per controller. An empty text lets the dialog close by itself.
  if (stored || toldNoKeyring_) return {};
  toldNoKeyring_ = true;
  return QStringLiteral("未能保存到系统密钥环,本次登录只在程序运行期间有效");
}

void QtLoginController::ShowSignedIn(const Text& accountName) {
  signedIn_ = true;
  if (!button_) return;
  button_->setText(QStringLiteral("退出登录"));
  button_->setToolTip(ToQString(accountName));
}

void QtLoginController::ShowSignedOut() {
  signedIn_ = false;
  ++nameGeneration_;
  if (!button_) return;
  button_->setText(QStringLiteral("登录"));
  button_->setToolTip({});
}

}  // namespace bv
