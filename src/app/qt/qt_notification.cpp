#include "app/qt/qt_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace bv {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

bool ShowDesktopNotification(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  if (!bus.interface()->isServiceRegistered(kService).value()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, QStringLiteral("/org/freedesktop/Notifications"), kService,
      QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  call << QStringLiteral("bvsave") << 0u << QStringLiteral("bvsave") << summary << body
       << QStringList() << QVariantMap() << -1;
  // No wait for the id the service answers with: nothing replaces it later.
  return bus.send(call);
}

}  // namespace bv
