#pragma once
// The network settings as a group of controls ("网络"): proxy, preferred content
// mirror and rate limit. Self-contained, so an options dialog embeds it: Load fills
// it from Settings, Save writes back what the user entered once it reads.

#include <QGroupBox>
#include <string>

#include "config/settings.h"

class QLineEdit;
class QSpinBox;

namespace bv {

class QtNetworkOptions final : public QGroupBox {
 public:
  explicit QtNetworkOptions(QWidget* parent = nullptr);

  void Load(const Settings& settings);
  // Writes the fields into `settings`; false (and nothing written) when one of them
  // does not read, with Problem() saying which.
  bool Save(Settings& settings);
  const QString& Problem() const { return problem_; }

 private:
  QLineEdit* proxy_ = nullptr;
  QLineEdit* mirror_ = nullptr;
  QSpinBox* maxRate_ = nullptr;  // kB/s, 0 for no limit
  // The proxy as loaded: a password in it is shown masked, and kept while the
  // masked text is left as it is.
  std::string loadedProxy_;
  QString shownProxy_;
  QString problem_;
};

}  // namespace bv
