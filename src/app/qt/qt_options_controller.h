#pragma once
// The 选项 button beside 登录 and its dialog: the extras each download saves, kept
// in the shared settings (read by the next download press) and written back to the
// settings file. GUI thread only.

#include <QPointer>
#include <QPushButton>
#include <functional>

#include "app/qt/qt_options_dialog.h"

namespace bv {

class QtWindow;
struct SharedState;

class QtOptionsController {
 public:
  // Both must outlive the controller. The button becomes a child of `window`.
  QtOptionsController(QtWindow& window, SharedState& state);
  ~QtOptionsController();
  QtOptionsController(const QtOptionsController&) = delete;
  QtOptionsController& operator=(const QtOptionsController&) = delete;

  // Opens the dialog with the choices as they are (or raises the open one).
  void OpenDialog();
  // Runs on every dialog that opens, before it is shown: where other groups of
  // controls add their sections (QtOptionsDialog::AddSection).
  void SetSectionProvider(std::function<void(QtOptionsDialog&)> provider) {
    sectionProvider_ = std::move(provider);
  }

  QPushButton* Button() const { return button_; }
  QtOptionsDialog* Dialog() const { return dialog_; }

 private:
  void Accept(const ExtraChoices& choices);

  QtWindow& window_;
  SharedState& state_;
  QPointer<QPushButton> button_;
  QPointer<QtOptionsDialog> dialog_;
  std::function<void(QtOptionsDialog&)> sectionProvider_;
};

}  // namespace bv
