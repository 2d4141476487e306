/*
 * Keeps one Qt catalogue installed for as long as the object lives; if loading or installing
 * fails, problem_ holds the reason and Qt's texts stay unchanged.
 */
#include "app/qt/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace bv {

namespace {
constexpr char kCatalogue[] = "qtbase_zh_CN";
}

QtChineseTranslation::QtChineseTranslation(const QString& folder) {
  const QString name = QString::fromLatin1(kCatalogue);
  if (!translator_.load(name, folder)) {
    problem_ =
        QStringLiteral("no readable %1.qm in %2").arg(name, QDir::toNativeSeparators(folder));
    return;
  }
  if (!QCoreApplication::installTranslator(&translator_)) {
    problem_ = QStringLiteral("%1 could not be installed").arg(name);
    return;
  }
  // Set only after both steps succeeded, so the destructor never removes a translator that was not
  // installed.
  installed_ = true;
}

QtChineseTranslation::~QtChineseTranslation() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

QString QtChineseTranslation::DefaultFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

}  // namespace bv
