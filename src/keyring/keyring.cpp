#include "keyring/keyring.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "net/code_pages.h"

namespace bv {
namespace {

const QString kService = QStringLiteral("bvsave");
const QString kKey = QStringLiteral("SESSDATA");

// Whether the entry a job asked about was there.
enum class Entry { Present, Absent };

// Starts the job and waits for it; `onPresent` reads a job that found its entry.
// The job deletes itself once it has finished, also when we stopped waiting, so a
// late answer touches nothing of ours.
template <typename Job, typename OnPresent>
Result<Entry> Run(Job* job, std::chrono::milliseconds timeout, OnPresent onPresent) {
  job->setAutoDelete(true);
  job->setKey(kKey);
  // Without a keyring QtKeychain could keep the secret in a plain settings file.
  job->setInsecureFallback(false);

  QEventLoop loop;
  bool finished = false;
  Result<Entry> result = Fail(FailureKind::Keyring, "the keyring did not answer in time");
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
    finished = true;
    switch (job->error()) {
      case QKeychain::NoError:
        onPresent(*job);
        result = Entry::Present;
        break;
      case QKeychain::EntryNotFound:
        result = Entry::Absent;
        break;
      // libsecret reports a session bus without a Secret Service (or no bus at
      // all) as an other error, not as a missing backend.
      case QKeychain::NoBackendAvailable:
      case QKeychain::OtherError:
        result =
            Fail(FailureKind::NoKeyring, "no keyring service: " + job->errorString().toStdString());
        break;
      default:
        result =
            Fail(FailureKind::Keyring, "the keyring refused: " + job->errorString().toStdString());
        break;
    }
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  if (!finished) loop.exec();
  return result;
}

}  // namespace

Result<std::optional<Text>> SystemKeyring::ReadSessionCookie() {
  Text value;
  const auto read = [&value](QKeychain::ReadPasswordJob& job) {
    const QByteArray utf8 = job.textData().trimmed().toUtf8();
    value = Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  };
  const Result<Entry> entry = Run(new QKeychain::ReadPasswordJob(kService), timeout_, read);
  if (!entry) return Fail(entry.error());
  if (*entry == Entry::Absent) return std::optional<Text>();
  return std::optional<Text>(std::move(value));
}

Result<void> SystemKeyring::StoreSessionCookie(const Text& value) {
  auto* job = new QKeychain::WritePasswordJob(kService);
  const Text utf8 = AnsiToUtf8(value);
  job->setTextData(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  const Result<Entry> entry = Run(job, timeout_, [](QKeychain::WritePasswordJob&) {});
  if (!entry) return Fail(entry.error());
  // A write that finds no entry has not kept the value.
  if (*entry == Entry::Absent) return Fail(FailureKind::Keyring, "the keyring did not keep it");
  return {};
}

Result<void> SystemKeyring::DeleteSessionCookie() {
  const Result<Entry> entry = Run(new QKeychain::DeletePasswordJob(kService), timeout_,
                                  [](QKeychain::DeletePasswordJob&) {});
  if (!entry) return Fail(entry.error());
  // Nothing to delete is what a delete wants.
  return {};
}

}  // namespace bv
