#include "gui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <algorithm>

namespace bv::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qSleep(2);
  }
  return true;
}

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start();
}

std::vector<QMessageBox*> MessageBoxAnswerer::OpenBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      boxes.push_back(box);
  return boxes;
}

void MessageBoxAnswerer::Poll() {
  for (QMessageBox* box : OpenBoxes()) {
    if (!box->isVisible()) continue;  // closed by an earlier callback
    // A box is a stack object of the port: its address can come back for the next
    // box, so forget the ones that are gone before comparing.
    if (std::find(recorded_.begin(), recorded_.end(), box) == recorded_.end()) {
      recorded_.push_back(box);
      seen_.push_back({box->windowTitle(), box->text(), box->standardButtons(),
                       box->parentWidget() != nullptr, box->windowModality(), box->textFormat()});
      if (onBox_) onBox_(box);
    }
    if (hold_) continue;
    std::erase(recorded_, box);
    if (answer_ == QMessageBox::NoButton || box->button(answer_) == nullptr)
      QTest::keyClick(box, Qt::Key_Escape);
    else
      box->button(answer_)->click();
  }
}

}  // namespace bv::test
