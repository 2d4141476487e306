/*
 * Runs two ways to sign in side by side: a QR flow that starts with the dialog, and a check of a
 * pasted cookie. Each blocks on its own thread and queues its answer to the GUI thread, where
 * OnUpdate, OnResult and OnPastedChecked first compare the generation it was started with to
 * generation_. Both ways end in Succeed, which sets succeeded_ so that whatever arrives later is
 * ignored. StopWork raises the generation and joins both threads, and it runs before a new flow,
 * on closing and on destruction.
 */
#include "app/qt/qt_login_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/qt/qt_qr_image.h"
#include "app/qt/qt_text.h"
#include "login/session_cookie_text.h"

namespace bv {
namespace {

// Side of the square label, and also the room that the module size is computed for in ShowQr.
constexpr int kQrPixels = 220;
// Leaves the success text on screen for 1.2 seconds before the dialog closes.
constexpr int kCloseAfterSuccessMs = 1200;

// Cancelled has no text, because the user ended the flow and needs no message about it.
QString StateText(LoginState state) {
  switch (state) {
    case LoginState::WaitingForScan:
      return QStringLiteral("请使用手机客户端扫描二维码");
    case LoginState::Scanned:
      return QStringLiteral("已扫描,请在手机上确认");
    case LoginState::Expired:
      return QStringLiteral("二维码已失效");
    case LoginState::LoggedIn:
      return QStringLiteral("登录成功");
    case LoginState::NetworkFailure:
      return QStringLiteral("无法连接站点,请检查网络");
    case LoginState::UnexpectedAnswer:
      return QStringLiteral("登录失败");
    case LoginState::Cancelled:
      break;
  }
  return {};
}

// A pasted value may still carry its name or the blanks of a copy.
Text PastedCookie(const QString& pasted) {
  QString value = pasted.trimmed();
  // " SESSDATA=abc; " is trimmed, loses the 9 characters of the name and then the semicolon,
  // leaving "abc". The second trim covers a blank before the semicolon, as in "abc ;".
  if (value.startsWith(QStringLiteral("SESSDATA="))) value = value.mid(9);
  if (value.endsWith(QLatin1Char(';'))) value.chop(1);
  return value.trimmed().toStdString();
}

}  // namespace

QtLoginDialog::QtLoginDialog(LoginOptions flow, std::string apiOrigin, SignedIn signedIn,
                             QWidget* parent)
    : QDialog(parent),
      flowOptions_(std::move(flow)),
      apiOrigin_(std::move(apiOrigin)),
      signedIn_(std::move(signedIn)) {
  setWindowTitle(QStringLiteral("登录"));
  setModal(true);
  setMinimumWidth(300);
  qr_ = new QLabel(this);
  qr_->setObjectName(QStringLiteral("qrImage"));
  qr_->setFixedSize(kQrPixels, kQrPixels);
  qr_->setAlignment(Qt::AlignCenter);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setAlignment(Qt::AlignCenter);
  refresh_ = new QPushButton(QStringLiteral("刷新"), this);
  refresh_->setObjectName(QStringLiteral("refresh"));
  refresh_->hide();
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);
  note_->hide();
  paste_ = new QLineEdit(this);
  paste_->setObjectName(QStringLiteral("pasteField"));
  // A secret: never shown on screen, not even while it is typed.
  paste_->setEchoMode(QLineEdit::Password);
  paste_->setPlaceholderText(QStringLiteral("或粘贴浏览器中的 SESSDATA"));
  usePaste_ = new QPushButton(QStringLiteral("使用"), this);
  usePaste_->setObjectName(QStringLiteral("pasteButton"));

  auto* pasteRow = new QHBoxLayout;
  pasteRow->addWidget(paste_);
  pasteRow->addWidget(usePaste_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(qr_, 0, Qt::AlignHCenter);
  layout->addWidget(status_);
  layout->addWidget(refresh_, 0, Qt::AlignHCenter);
  layout->addWidget(note_);
  layout->addLayout(pasteRow);

  connect(refresh_, &QPushButton::clicked, this, [this] { StartFlow(); });
  connect(usePaste_, &QPushButton::clicked, this, [this] { CheckPasted(); });
  connect(paste_, &QLineEdit::returnPressed, this, [this] { CheckPasted(); });
  // Last, because StartFlow already uses the labels and the refresh button.
  StartFlow();
}

// Needed besides done(), since the owner may delete the dialog without closing it. The threads use
// this object, so they must have ended before its members go; a second call finds nothing left to
// join.
QtLoginDialog::~QtLoginDialog() {
  StopWork();
}

void QtLoginDialog::done(int result) {
  // Closing the dialog ends the polling at once, not only when it is destroyed.
  StopWork();
  QDialog::done(result);
}

// Raising the generation makes answers that are already queued stale; joining makes sure no new
// ones follow. The GUI thread waits here until each worker has noticed its stop request.
void QtLoginDialog::StopWork() {
  ++generation_;
  for (std::jthread* thread : {&flow_, &check_}) {
    thread->request_stop();
    if (thread->joinable()) thread->join();
  }
}

void QtLoginDialog::StartFlow() {
  StopWork();
  if (succeeded_) return;
  // Read after StopWork has raised it. The first flow runs as 1; after a refresh generation_ is 2,
  // and a late answer carrying 1 is dropped.
  const int generation = generation_;
  qrUrl_.clear();
  qr_->clear();
  refresh_->hide();
  SetStatus(QStringLiteral("正在获取二维码..."), false);
  // The worker gets its own copy of the options and uses the dialog only as the target of queued
  // calls.
  flow_ = std::jthread([this, options = flowOptions_, generation](std::stop_token stop) {
    Result<LoginEnd> result =
        RunQrLogin(options, stop, [this, generation](const LoginUpdate& update) {
          QMetaObject::invokeMethod(
              this, [this, generation, update] { OnUpdate(generation, update); },
              Qt::QueuedConnection);
        });
    QMetaObject::invokeMethod(
        this,
        [this, generation, result = std::move(result)]() mutable {
          OnResult(generation, std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void QtLoginDialog::OnUpdate(int generation, const LoginUpdate& update) {
  if (generation != generation_ || succeeded_) return;
  // The address is compared first, so repeated updates with the same one do not draw the code
  // again.
  if (!update.qrUrl.empty() && update.qrUrl != qrUrl_) ShowQr(update.qrUrl);
  // The final state's text comes with the result, which holds the reason too.
  if (!IsFinal(update.state)) SetStatus(StateText(update.state), false);
}

void QtLoginDialog::OnResult(int generation, Result<LoginEnd> result) {
  if (generation != generation_ || succeeded_) return;
  if (!result) {
    const LoginState state = FailedState(result.error());
    QString text = StateText(state);
    // The host's silence needs no more words; an unreadable answer says what it was.
    if (state == LoginState::UnexpectedAnswer)
      text += QStringLiteral(": ") + QString::fromStdString(result.error().message);
    SetStatus(text, true);
    return;
  }
  // Expired and the other unsuccessful ends fall to the default, which offers a refresh; Cancelled
  // leaves the status as it is.
  switch (result->state) {
    case LoginState::LoggedIn:
      Succeed(result->sessionCookie);
      break;
    case LoginState::Cancelled:
      break;
    default:
      SetStatus(StateText(result->state), true);
      break;
  }
}

void QtLoginDialog::CheckPasted() {
  const Text cookie = PastedCookie(paste_->text());
  // Text of the wrong form is turned down here, without asking the site. Passing the button's
  // present visibility keeps a refresh on offer if the QR code has already expired.
  if (!IsSessionCookieText(cookie)) {
    SetStatus(QStringLiteral("SESSDATA 格式不正确"), refresh_->isVisible());
    return;
  }
  check_.request_stop();
  if (check_.joinable()) check_.join();
  // The generation is taken but not raised, so the QR flow goes on while the pasted cookie is
  // checked.
  const int generation = generation_;
  usePaste_->setEnabled(false);
  SetStatus(QStringLiteral("正在检查 SESSDATA..."), refresh_->isVisible());
  check_ = std::jthread([this, cookie, generation, apiOrigin = apiOrigin_](std::stop_token stop) {
    const Result<Account> check = CheckAccount(apiOrigin, cookie, stop);
    QMetaObject::invokeMethod(
        this, [this, generation, cookie, check] { OnPastedChecked(generation, cookie, check); },
        Qt::QueuedConnection);
  });
}

void QtLoginDialog::OnPastedChecked(int generation, const Text& cookie,
                                    const Result<Account>& check) {
  // Before the stale test on purpose: a refresh during the check raises the generation, and the
  // button would otherwise stay disabled.
  usePaste_->setEnabled(true);
  if (generation != generation_ || succeeded_) return;
  if (check) {
    // The accepted secret does not stay in the field.
    paste_->clear();
    Succeed(cookie);
  } else if (check.error().kind == FailureKind::Network) {
    SetStatus(StateText(LoginState::NetworkFailure), refresh_->isVisible());
  } else {
    SetStatus(QStringLiteral("SESSDATA 无效或已过期"), refresh_->isVisible());
  }
}

void QtLoginDialog::Succeed(const Text& cookie) {
  // Set before the callback runs, so that queued answers of the other way in are ignored from here
  // on.
  succeeded_ = true;
  // The QR flow has nothing left to do; a pasted cookie may have overtaken it.
  flow_.request_stop();
  SetStatus(StateText(LoginState::LoggedIn), false);
  paste_->setEnabled(false);
  usePaste_->setEnabled(false);
  // The callback may be unset; that counts as having no note, and the dialog closes by itself.
  const QString note = signedIn_ ? signedIn_(cookie) : QString();
  if (!note.isEmpty()) {
    // The user should read this one; the dialog stays until closed.
    note_->setText(note);
    note_->show();
    return;
  }
  // With the dialog as context the timer does not fire once the dialog has been destroyed.
  QTimer::singleShot(kCloseAfterSuccessMs, this, [this] { accept(); });
}

void QtLoginDialog::ShowQr(const std::string& url) {
  // Remembered even if encoding fails, so OnUpdate does not try the same address again at every
  // update.
  qrUrl_ = url;
  const Result<QrMatrix> encoded = EncodeQr(url);
  if (!encoded) {
    qr_->setText(QString::fromStdString(encoded.error().message));
    return;
  }
  const QImage image = QrImage(*encoded, ModulePixelsFor(*encoded, kQrPixels));
  qr_->setPixmap(QPixmap::fromImage(image));
}

// Every status text also decides whether the refresh button shows, so a caller that wants it
// unchanged must pass its current visibility.
void QtLoginDialog::SetStatus(const QString& text, bool offerRefresh) {
  status_->setText(text);
  refresh_->setVisible(offerRefresh);
}

}  // namespace bv
