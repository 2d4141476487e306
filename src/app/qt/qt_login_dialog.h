#pragma once
// The sign-in dialog: the QR code of a fresh key, a status line that follows the
// poll, 刷新 for a new key, and a field for a SESSDATA copied from a browser,
// checked with the site before it counts. Lives on the GUI thread; the flow and
// the check run on threads of their own and report back through queued calls.

#include <QDialog>
#include <QString>
#include <functional>
#include <stop_token>
#include <thread>

#include "login/account_check.h"
#include "login/qr_login.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace bv {

class QtLoginDialog final : public QDialog {
 public:
  // Gets a cookie the site accepted (by QR code or pasted) on the GUI thread and
  // returns a note for the user, or an empty text. The cookie goes nowhere else.
  using SignedIn = std::function<QString(const Text& cookie)>;

  // `flow` names the passport host (and the poll pace); `apiOrigin` the account check's.
  QtLoginDialog(LoginOptions flow, std::string apiOrigin, SignedIn signedIn,
                QWidget* parent = nullptr);
  // Stops the flow and the check at once and waits for their threads.
  ~QtLoginDialog() override;

  // For tests and the screenshot: the parts a user looks at.
  QLabel* QrLabel() const { return qr_; }
  QLabel* StatusLabel() const { return status_; }
  QLabel* NoteLabel() const { return note_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QLineEdit* PasteField() const { return paste_; }
  QPushButton* PasteButton() const { return usePaste_; }
  // The QR address being shown (empty before the first key).
  std::string QrUrl() const { return qrUrl_; }

 protected:
  void done(int result) override;

 private:
  void StartFlow();
  void StopWork();
  void OnUpdate(int generation, const LoginUpdate& update);
  void OnResult(int generation, Result<LoginEnd> result);
  void CheckPasted();
  void OnPastedChecked(int generation, const Text& cookie, const Result<Account>& check);
  void Succeed(const Text& cookie);
  void ShowQr(const std::string& url);
  void SetStatus(const QString& text, bool offerRefresh);

  LoginOptions flowOptions_;
  std::string apiOrigin_;
  SignedIn signedIn_;
  QLabel* qr_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QLineEdit* paste_ = nullptr;
  QPushButton* usePaste_ = nullptr;
  std::string qrUrl_;
  // Answers of an earlier key or check that arrive after a refresh are dropped.
  int generation_ = 0;
  bool succeeded_ = false;
  std::jthread flow_;
  std::jthread check_;
};

}  // namespace bv
