/*
 * Checks the current application font against the families Qt lists for Simplified Chinese and, if
 * needed, swaps only its family, so the size stays.
 */
#include "app/qt/qt_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace bv {

void UseChineseCapableFont() {
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  if (chinese.isEmpty()) return;
  QFont font = QApplication::font();
  // QFontInfo gives the family actually matched, which can differ from the one requested.
  if (chinese.contains(QFontInfo(font).family())) return;
  const QString preferred = QStringLiteral("WenQuanYi Micro Hei");
  font.setFamily(chinese.contains(preferred) ? preferred : chinese.front());
  QApplication::setFont(font);
}

}  // namespace bv
