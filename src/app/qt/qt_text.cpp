/*
 * Converts between Text and QString by way of UTF-8, the form both the code page functions and Qt
 * accept.
 */
#include "app/qt/qt_text.h"

#include "net/code_pages.h"

namespace bv {

QString ToQString(const Text& text) {
  return QString::fromUtf8(AnsiToUtf8(text));
}

Text FromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace bv
