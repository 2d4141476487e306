#pragma once
// What a user does with message boxes, and waiting while the GUI thread keeps
// handling events.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace bv::test {

// Handles events until `done` holds or `timeout` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Watches for message boxes from the moment it exists and answers each one as the
// user would: clicks `answer`, or presses Escape when `answer` is NoButton.
class MessageBoxAnswerer : public QObject {
 public:
  struct SeenBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool hasParent = false;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat textFormat = Qt::AutoText;
  };

  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);

  void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
  // While held, boxes stay open (a user who has not answered yet).
  void Hold(bool hold) { hold_ = hold; }
  // Runs once for every new box, from inside the box's own event loop (the GUI
  // thread does not return to the caller while a box is open), before it is
  // answered.
  void OnBox(std::function<void(QMessageBox*)> onBox) { onBox_ = std::move(onBox); }

  const std::vector<SeenBox>& Boxes() const { return seen_; }
  // Boxes visible right now.
  static std::vector<QMessageBox*> OpenBoxes();

 private:
  void Poll();

  QTimer timer_;
  QMessageBox::StandardButton answer_;
  bool hold_ = false;
  std::function<void(QMessageBox*)> onBox_;
  std::vector<SeenBox> seen_;
  std::vector<QMessageBox*> recorded_;
};

}  // namespace bv::test
