#include "app/qt/qt_session_cookie.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "net/code_pages.h"

namespace bv {

Text LoadSessionCookie(const Settings& settings, std::chrono::milliseconds timeout) {
  // BVSAVE_SESSDATA wins even when empty: that is how a user runs without a login.
  if (settings.sessionCookieFromEnvironment) return settings.sessionCookie;

  // The job deletes itself once it has finished, also when we stopped waiting.
  auto* job = new QKeychain::ReadPasswordJob(QStringLiteral("bvsave"));
  job->setAutoDelete(true);
  job->setKey(QStringLiteral("SESSDATA"));

  QEventLoop loop;
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString value;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    finished = true;
    error = job->error();
    value = job->textData();
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  if (!finished) loop.exec();
  if (!finished || error != QKeychain::NoError) return {};

  const QByteArray utf8 = value.trimmed().toUtf8();
  return Utf8TextToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace bv
