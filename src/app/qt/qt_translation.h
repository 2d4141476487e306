#pragma once
// Qt's own texts (the standard buttons of message boxes and dialogs) in Chinese,
// like the rest of the window, whatever the user's locale.

#include <QString>
#include <QTranslator>

namespace bv {

class QtChineseTranslation {
 public:
  // Loads qtbase_zh_CN from `folder` (by default Qt's own translations folder) and
  // installs it in the running application. Needs a QCoreApplication.
  explicit QtChineseTranslation(const QString& folder = DefaultFolder());
  // Takes the texts away again.
  ~QtChineseTranslation();
  QtChineseTranslation(const QtChineseTranslation&) = delete;
  QtChineseTranslation& operator=(const QtChineseTranslation&) = delete;

  bool Installed() const { return installed_; }
  // Why the texts stay as Qt wrote them; empty when installed.
  const QString& Problem() const { return problem_; }

  static QString DefaultFolder();

 private:
  QTranslator translator_;
  bool installed_ = false;
  QString problem_;
};

}  // namespace bv
