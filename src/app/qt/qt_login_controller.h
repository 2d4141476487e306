#pragma once
// Signing in and out from the window: the 登录 / 退出登录 button, the dialog, the
// keyring and the cookie the lookups and jobs use. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <chrono>
#include <thread>

#include "app/qt/qt_login_dialog.h"
#include "login/account_check.h"
#include "login/qr_login.h"
#include "login/secret_store.h"

namespace bv {

class QtWindow;
struct SharedState;

class QtLoginController {
 public:
  // All three must outlive the controller. The button becomes a child of `window`.
  QtLoginController(QtWindow& window, SharedState& state, SecretStore& store);
  ~QtLoginController();
  QtLoginController(const QtLoginController&) = delete;
  QtLoginController& operator=(const QtLoginController&) = delete;

  // After the start-up message has been closed: offers the sign-in, or says that
  // the site is out of reach, or shows the account the start-up check found.
  void AfterStartUp(const Result<Account>& check);
  void OpenDialog();
  // Asks first; then forgets the cookie here and in the keyring.
  void SignOut();
  // The button is held (disabled) while the window waits for the site, a lookup
  // or the start-up check: its keyring call would run inside that wait.
  void HoldButton(bool held);

  // How often the dialog polls (tests need not wait the site's two seconds).
  void SetPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

  QPushButton* Button() const { return button_; }
  QtLoginDialog* Dialog() const { return dialog_; }
  bool SignedIn() const { return signedIn_; }

 private:
  // The dialog's success: keep the cookie, use it from now on, ask for the name.
  QString Keep(const Text& cookie);
  void ShowSignedIn(const Text& accountName);
  void ShowSignedOut();

  QtWindow& window_;
  SharedState& state_;
  SecretStore& store_;
  // Receives the name check's answer; lives as long as the controller, whose
  // destructor waits for the check's thread.
  QObject context_;
  QPointer<QPushButton> button_;
  QPointer<QtLoginDialog> dialog_;
  std::chrono::milliseconds pollInterval_ = LoginOptions().pollInterval;
  bool signedIn_ = false;
  bool toldNoKeyring_ = false;
  int nameGeneration_ = 0;
  std::jthread nameCheck_;
};

}  // namespace bv
