/*
 * Moves the proxy, mirror and rate limit between Settings and three input fields. Load remembers
 * the proxy both as it is and as it is shown, and Save compares the field with the shown form to
 * tell an untouched proxy from a new one. Save parses into locals and writes to Settings only at
 * the end.
 */
#include "app/qt/qt_network_options.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace bv {
namespace {

constexpr int kMostKilobytesPerSecond = 10'000'000;

}  // namespace

QtNetworkOptions::QtNetworkOptions(QWidget* parent) : QGroupBox(QStringLiteral("网络"), parent) {
  setObjectName(QStringLiteral("网络"));
  proxy_ = new QLineEdit(this);
  proxy_->setObjectName(QStringLiteral("代理"));
  proxy_->setPlaceholderText(QStringLiteral("socks5://127.0.0.1:1080(空:按环境变量)"));
  mirror_ = new QLineEdit(this);
  mirror_->setObjectName(QStringLiteral("首选镜像"));
  mirror_->setPlaceholderText(QStringLiteral("upos-sz-mirrorcos.bilivideo.com"));
  maxRate_ = new QSpinBox(this);
  maxRate_->setObjectName(QStringLiteral("限速"));
  maxRate_->setRange(0, kMostKilobytesPerSecond);
  maxRate_->setSuffix(QStringLiteral(" kB/s"));
  // Shown in place of the number at the range's minimum, 0.
  maxRate_->setSpecialValueText(QStringLiteral("不限"));
  auto* layout = new QFormLayout(this);
  layout->addRow(QStringLiteral("代理:"), proxy_);
  layout->addRow(QStringLiteral("首选镜像:"), mirror_);
  layout->addRow(QStringLiteral("限速:"), maxRate_);
}

void QtNetworkOptions::Load(const Settings& settings) {
  loadedProxy_ = settings.proxy;
  shownProxy_ = QString::fromStdString(RedactProxy(settings.proxy));
  proxy_->setText(shownProxy_);
  mirror_->setText(QString::fromStdString(settings.mirror));
  // Rounds up, so a limit of 1 byte per second shows as 1 and not as 0, which would mean no limit;
  // 1500 shows as 2. The cap is applied before the cast, so the value fits an int.
  maxRate_->setValue(static_cast<int>(
      std::min<std::int64_t>((settings.maxRate + 999) / 1000, kMostKilobytesPerSecond)));
}

bool QtNetworkOptions::Save(Settings& settings) {
  problem_.clear();
  const QString proxyText = proxy_->text().trimmed();
  std::string proxy;
  if (proxyText == shownProxy_) {
    // The shown text may be masked, so the remembered original is kept instead of parsing the
    // field.
    proxy = loadedProxy_;
  } else if (!proxyText.isEmpty()) {
    const std::optional<std::string> parsed = ParseProxySetting(proxyText.toStdString());
    if (!parsed) {
      problem_ = QStringLiteral("代理地址无效(http://、https://、socks5:// 加主机和端口)");
      return false;
    }
    proxy = *parsed;
  }
  const QString mirrorText = mirror_->text().trimmed();
  std::string mirror;
  if (!mirrorText.isEmpty()) {
    const std::optional<std::string> parsed = ParseMirrorSetting(mirrorText.toStdString());
    if (!parsed) {
      problem_ = QStringLiteral("镜像主机名无效");
      return false;
    }
    mirror = *parsed;
  }
  settings.proxy = std::move(proxy);
  settings.mirror = std::move(mirror);
  // Widened before multiplying: the largest entry gives 10,000,000,000, too much for a 32-bit int.
  settings.maxRate = static_cast<std::int64_t>(maxRate_->value()) * 1000;
  return true;
}

}  // namespace bv
