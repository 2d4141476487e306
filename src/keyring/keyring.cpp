#include "keyring/keyring.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "net/code_pages.h"

namespace bv {
namespace {

const QString kService = QStringLiteral("bvsave");
const QString kKey = QStringLiteral("SESSDATA");

// Starts the job and waits for it. The job deletes itself once it has finished,
// also when we stopped waiting, so a late answer touches nothing of ours.
template <typename Job, typename OnFinished>
SecretResult Run(Job* job, std::chrono::milliseconds timeout, OnFinished onFinished) {
  job->setAutoDelete(true);
  job->setKey(kKey);
  // Without a keyring QtKeychain could keep the secret in a plain settings file.
  job->setInsecureFallback(false);

  QEventLoop loop;
  bool finished = false;
  SecretResult result;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    finished = true;
    switch (job->error()) {
      case QKeychain::NoError:
        result.outcome = SecretOutcome::Done;
        onFinished(*job, result);
        break;
      case QKeychain::EntryNotFound:
        result.outcome = SecretOutcome::NotFound;
        break;
      // libsecret reports a session bus without a Secret Service (or no bus at
      // all) as an other error, not as a missing backend.
      case QKeychain::NoBackendAvailable:
      case QKeychain::OtherError:
        result.outcome = SecretOutcome::NoKeyring;
        result.reason = "no keyring service: " + job->errorString().toStdString();
        break;
      default:
        result.outcome = SecretOutcome::Failed;
        result.reason = "the keyring refused: " + job->errorString().toStdString();
        break;
    }
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  if (!finished) loop.exec();
  if (!finished) {
    result.outcome = SecretOutcome::Failed;
    result.reason = "the keyring did not answer in time";
  }
  return result;
}

}  // namespace

SecretResult SystemKeyring::ReadSessionCookie() {
  return Run(new QKeychain::ReadPasswordJob(kService), timeout_,
             [](QKeychain::ReadPasswordJob& job, SecretResult& result) {
               const QByteArray utf8 = job.textData().trimmed().toUtf8();
               result.value = Utf8ToAnsi(
                   std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
             });
}

SecretResult SystemKeyring::StoreSessionCookie(const Text& value) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  const Text utf8 = AnsiToUtf8(value);
  job->setTextData(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  return Run(job, timeout_, [](QKeychain::WritePasswordJob&, SecretResult&) {});
}

SecretResult SystemKeyring::DeleteSessionCookie() {
  SecretResult result = Run(new QKeychain::DeletePasswordJob(kService), timeout_,
                            [](QKeychain::DeletePasswordJob&, SecretResult&) {});
  // Nothing to delete is what a delete wants.
  if (result.outcome == SecretOutcome::NotFound) result.outcome = SecretOutcome::Done;
  return result;
}

}  // namespace bv
