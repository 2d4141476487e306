#pragma once
// The download bar ProgressBar: a plain bar without text, that draws a text of the
// program's own (percent, rate, time left) while a transfer runs.

#include <QProgressBar>
#include <QString>

namespace bv {

class QtProgressBar : public QProgressBar {
 public:
  explicit QtProgressBar(QWidget* parent = nullptr);

  // Shows `text` exactly as given (no %p-style fields); empty hides the text.
  void SetOwnText(const QString& text);
  QString text() const override;

 private:
  QString ownText_;
};

}  // namespace bv
