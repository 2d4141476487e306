#include "app/qt/qt_options_controller.h"

#include "app/qt/qt_window.h"
#include "app/window_port.h"
#include "app/window_texts.h"
#include "config/settings.h"
#include "net/code_pages.h"

namespace bv {
namespace {

// Beside 登录 (584, 376), in the same row and of the same size, below the progress
// bar and clear of the window's own controls.
constexpr int kButtonLeft = 504, kButtonTop = 376, kButtonWidth = 72, kButtonHeight = 24;

}  // namespace

QtOptionsController::QtOptionsController(QtWindow& window, SharedState& state)
    : window_(window), state_(state) {
  button_ = new QPushButton(QStringLiteral("选项"), &window);
  button_->setObjectName(QStringLiteral("选项按钮"));
  button_->setGeometry(kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
  QObject::connect(button_, &QPushButton::clicked, button_, [this] { OpenDialog(); });
}

QtOptionsController::~QtOptionsController() {
  delete dialog_.data();
}

void QtOptionsController::OpenDialog() {
  // A closed dialog is only deleted later: a new one replaces it.
  if (dialog_ && dialog_->isVisible()) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  dialog_ = new QtOptionsDialog(state_.settings.extraChoices, &window_);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  if (sectionProvider_) sectionProvider_(*dialog_);
  QtOptionsDialog* dialog = dialog_;
  QObject::connect(dialog, &QDialog::accepted, button_,
                   [this, dialog] { Accept(dialog->Choices()); });
  // Window-modal without a nested event loop: jobs keep reporting meanwhile.
  dialog_->open();
}

void QtOptionsController::Accept(const ExtraChoices& choices) {
  // The next download press reads them; a job already running keeps its own.
  state_.SetExtraChoices(choices);
  // Settings not loaded from a file (no HOME) hold the choices until the program ends.
  const std::string settingsFile = state_.settings.settingsFile;
  if (settingsFile.empty()) return;
  const std::string failure = SaveExtraChoices(settingsFile, choices);
  if (!failure.empty())
    window_.Port().ShowMessage(WindowTexts::Get().settingsNotSaved + Utf8ToAnsi(failure),
                               MessageButtons::Ok);
}

}  // namespace bv
