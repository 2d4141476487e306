#pragma once
// A desktop notification through the freedesktop notification service on the
// session bus, when there is one.

#include <QString>

namespace bv {

// Sends the notification without waiting for the service's answer. False when
// there is no session bus or no notification service on it.
bool ShowDesktopNotification(const QString& summary, const QString& body);

}  // namespace bv
