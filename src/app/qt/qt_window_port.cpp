#include "app/qt/qt_window_port.h"

#include <QApplication>
#include <QByteArrayView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "app/qt/qt_progress_bar.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_window.h"
#include "app/window_texts.h"

namespace bv {

// Shared with the callers waiting on the GUI thread, so that it outlives the port
// for a caller that is still on its way out.
struct QtWindowPort::Sync {
  std::mutex mutex;
  std::condition_variable changed;
  bool closing = false;  // guarded by mutex
};

namespace {

// The progress bar's maximum as the callers set it. QProgressBar turns a 0..0 range
// into a busy animation, so the widget's own range never shrinks below 0..1.
constexpr char kProgressMaximum[] = "bvProgressMaximum";

int ProgressMaximum(const QProgressBar& bar) {
  const QVariant maximum = bar.property(kProgressMaximum);
  return maximum.isValid() ? maximum.toInt() : bar.maximum();
}

MessageAnswer NeutralAnswer(MessageButtons buttons) {
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace

QtWindowPort::QtWindowPort(QtWindow& window) : window_(window), sync_(std::make_shared<Sync>()) {}

QtWindowPort::~QtWindowPort() {
  {
    std::lock_guard lock(sync_->mutex);
    sync_->closing = true;
  }
  sync_->changed.notify_all();
}

template <typename Op, typename Result>
Result QtWindowPort::OnGuiThread(Op op, Result neutral) {
  if (OnPumpThread()) return op();
  const std::shared_ptr<Sync> sync = sync_;
  struct Pending {
    std::optional<Result> value;
    bool done = false;
  };
  const auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(sync->mutex);
    if (sync->closing) return neutral;
  }
  // Queued rather than blocking-queued: the caller waits on `changed`, so closing
  // the window can release it while the GUI thread is busy elsewhere.
  QMetaObject::invokeMethod(
      &window_,
      [sync, pending, op]() mutable {
        bool closing = false;
        {
          std::lock_guard lock(sync->mutex);
          closing = sync->closing;
        }
        std::optional<Result> value;
        if (!closing) value = op();
        {
          std::lock_guard lock(sync->mutex);
          pending->value = std::move(value);
          pending->done = true;
        }
        sync->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(sync->mutex);
  sync->changed.wait(lock, [&] { return pending->done || sync->closing; });
  return pending->value ? *pending->value : neutral;
}

template <typename Op>
void QtWindowPort::OnGuiThread(Op op) {
  OnGuiThread(
      [op]() mutable {
        op();
        return true;
      },
      false);
}

Text QtWindowPort::GetText(Control control) {
  return OnGuiThread(
      [this, control]() -> Text {
        QWidget* widget = window_.ControlWidget(control);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return FromQString(edit->text());
        if (auto* label = qobject_cast<QLabel*>(widget)) return FromQString(label->text());
        if (auto* button = qobject_cast<QPushButton*>(widget)) return FromQString(button->text());
        if (auto* combo = qobject_cast<QComboBox*>(widget))
          return FromQString(combo->currentText());
        return {};
      },
      Text());
}

void QtWindowPort::SetText(Control control, const Text& text) {
  OnGuiThread([this, control, text] {
    const QString value = ToQString(text);
    QWidget* widget = window_.ControlWidget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value);
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value);
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(value);
  });
}

int QtWindowPort::SelectedIndex(Control control) {
  return OnGuiThread(
      [this, control] {
        auto* combo = window_.ControlAs<QComboBox>(control);
        return combo != nullptr ? combo->currentIndex() : -1;
      },
      -1);
}

void QtWindowPort::SelectIndex(Control control, int index) {
  OnGuiThread([this, control, index] {
    auto* combo = window_.ControlAs<QComboBox>(control);
    if (combo == nullptr) return;
    // Past the last item means the last; a negative index clears the selection.
    // setCurrentIndex does not emit activated, so no user-selection event follows.
    combo->setCurrentIndex(std::min(index, combo->count() - 1));
  });
}

void QtWindowPort::ClearItems(Control control) {
  OnGuiThread([this, control] {
    if (auto* combo = window_.ControlAs<QComboBox>(control)) combo->clear();
  });
}

void QtWindowPort::AddItem(Control control, const Text& text) {
  OnGuiThread([this, control, text] {
    auto* combo = window_.ControlAs<QComboBox>(control);
    if (combo == nullptr) return;
    // QComboBox selects the first item added to an empty list; the window's
    // callers rely on the selection staying as it was until they select.
    const int selected = combo->currentIndex();
    combo->addItem(ToQString(text));
    if (combo->currentIndex() != selected) combo->setCurrentIndex(selected);
  });
}

Text QtWindowPort::ItemText(Control control, int index) {
  return OnGuiThread(
      [this, control, index]() -> Text {
        auto* combo = window_.ControlAs<QComboBox>(control);
        if (combo == nullptr || index < 0 || index >= combo->count()) return {};
        return FromQString(combo->itemText(index));
      },
      Text());
}

void QtWindowPort::SetPicture(Control control, const Bytes& imageFile) {
  OnGuiThread([this, control, imageFile] {
    auto* picture = window_.ControlAs<QLabel>(control);
    if (picture == nullptr) return;
    QImage image;
    if (imageFile.empty() || !image.loadFromData(QByteArrayView(
                                 imageFile.data(), static_cast<qsizetype>(imageFile.size())))) {
      picture->clear();
      return;
    }
    picture->setPixmap(QPixmap::fromImage(
        image.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  });
}

void QtWindowPort::SetProgressMaximum(Control control, int maximum) {
  OnGuiThread([this, control, maximum] {
    auto* bar = window_.ControlAs<QProgressBar>(control);
    if (bar == nullptr) return;
    const int newMaximum = std::max(maximum, 0);
    // Keep the position within the new range, as a shrinking range does; QProgressBar
    // would reset it to -1 instead.
    const int position = std::clamp(bar->value(), 0, newMaximum);
    bar->setProperty(kProgressMaximum, newMaximum);
    bar->setRange(0, std::max(newMaximum, 1));
    bar->setValue(position);
  });
}

int QtWindowPort::ProgressPosition(Control control) {
  return OnGuiThread(
      [this, control] {
        auto* bar = window_.ControlAs<QProgressBar>(control);
        return bar != nullptr ? std::max(bar->value(), 0) : 0;
      },
      0);
}

void QtWindowPort::SetProgressPosition(Control control, int position) {
  OnGuiThread([this, control, position] {
    auto* bar = window_.ControlAs<QProgressBar>(control);
    // Out-of-range positions stick to the ends; QProgressBar would ignore them.
    if (bar != nullptr) bar->setValue(std::clamp(position, 0, ProgressMaximum(*bar)));
  });
}

void QtWindowPort::SetProgressText(Control control, const Text& text) {
  OnGuiThread([this, control, text] {
    // No moc for the subclass, so no qobject_cast either.
    if (auto* bar = dynamic_cast<QtProgressBar*>(window_.ControlWidget(control)))
      bar->SetOwnText(ToQString(text));
  });
}

MessageAnswer QtWindowPort::ShowMessage(const Text& text, MessageButtons buttons) {
  return OnGuiThread([this, text, buttons] { return ShowMessageHere(text, buttons); },
                     NeutralAnswer(buttons));
}

MessageAnswer QtWindowPort::ShowMessageHere(const Text& text, MessageButtons buttons) {
  if (Closing()) return NeutralAnswer(buttons);
  const bool yesNo = buttons == MessageButtons::YesNo;
  QMessageBox box(QMessageBox::NoIcon, ToQString(WindowTexts::Get().messageTitle), ToQString(text),
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  // Messages carry outside text (ffmpeg's output, titles in paths): never markup.
  box.setTextFormat(Qt::PlainText);
  // Closing the box in any other way than by a button counts as No.
  if (yesNo) box.setEscapeButton(QMessageBox::No);
  openBoxes_.emplace_back(&box);
  box.exec();
  std::erase_if(openBoxes_, [&box](const QPointer<QMessageBox>& open) {
    return open.isNull() || open.data() == &box;
  });
  if (!yesNo) return MessageAnswer::Ok;
  return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::Yes
                                                             : MessageAnswer::No;
}

void QtWindowPort::ProcessPendingEvents() {
  if (OnPumpThread()) QCoreApplication::processEvents();
}

bool QtWindowPort::OnPumpThread() {
  return QThread::currentThread() == window_.thread();
}

void QtWindowPort::SetBusy(bool busy) {
  OnGuiThread([this, busy] {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

void QtWindowPort::SetEnabled(Control control, bool enabled) {
  OnGuiThread([this, control, enabled] {
    if (QWidget* widget = window_.ControlWidget(control)) widget->setEnabled(enabled);
  });
}

void QtWindowPort::RunInBackground(const std::function<void()>& work) {
  if (!OnPumpThread()) {
    work();
    return;
  }
  // A local event loop keeps the window alive; the worker ends it through a queued
  // call. The loop also ends when the application quits (the window was closed),
  // so the worker is always joined before this returns.
  QEventLoop loop;
  std::exception_ptr failure;
  std::jthread worker([&work, &loop, &failure] {
    // Escaping the thread would end the whole program: the caller gets it instead.
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void QtWindowPort::BeginClosing() {
  {
    std::lock_guard lock(sync_->mutex);
    if (sync_->closing) return;
    sync_->closing = true;
  }
  sync_->changed.notify_all();
  // Boxes shown for workers answer No; the workers no longer wait for them anyway.
  for (const QPointer<QMessageBox>& box : openBoxes_)
    if (!box.isNull()) box->reject();
}

bool QtWindowPort::Closing() const {
  std::lock_guard lock(sync_->mutex);
  return sync_->closing;
}

}  // namespace bv
