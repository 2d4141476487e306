#pragma once
// System texts (code page 936) on the Qt side of the window, which works in UTF-16.

#include <QString>

#include "net/text.h"

namespace bv {

QString ToQString(const Text& text);
Text FromQString(const QString& text);

}  // namespace bv
