#include "app/qt/qt_progress_bar.h"

namespace bv {

QtProgressBar::QtProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  // The text is longer than a percent figure: centred over the bar, not beside it.
  setAlignment(Qt::AlignCenter);
}

void QtProgressBar::SetOwnText(const QString& text) {
  ownText_ = text;
  setTextVisible(!text.isEmpty());
  update();
}

QString QtProgressBar::text() const {
  // QProgressBar's format would read "%p" and friends inside the text as fields.
  return ownText_.isEmpty() ? QProgressBar::text() : ownText_;
}

}  // namespace bv
