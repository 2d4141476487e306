#pragma once
// The window 窗口: its controls with their names, places and first contents, and the
// events it raises. Lives on the GUI thread; every other thread reaches it through
// Port().

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/window_port.h"

class QCloseEvent;
class QShowEvent;

namespace bv {

class QtWindowPort;

// What the window's events run. Every handler runs on the GUI thread and may be
// empty. Shutdown runs once when the window closes and returns when no job is left.
struct WindowEvents {
  std::function<void()> startUp;
  std::function<void()> selectIdKind;
  std::function<void()> runParse;
  std::function<void()> startDownload;
  std::function<void()> convertAvToBv;
  std::function<void()> shutdown;
};

inline constexpr std::array kAllControls = {
    Control::CoverPicture,     Control::TitleLabel,   Control::EpisodeLabel,
    Control::DescriptionLabel, Control::KindCombo,    Control::IdEdit,
    Control::ParseButton,      Control::QualityCombo, Control::DownloadButton,
    Control::StatusLabel,      Control::ProgressBar,  Control::ConverterCaption,
    Control::AvEdit,           Control::BvEdit,       Control::ConvertButton,
};

// No Q_OBJECT: the window declares no signals or slots (lambdas do), and moc cannot
// read the controls' names in window_port.h.
class QtWindow final : public QWidget {
 public:
  explicit QtWindow(QWidget* parent = nullptr);
  ~QtWindow() override;

  // Set before the window is shown.
  void SetEvents(WindowEvents events);

  // The window's operations for the actions and jobs; owned by the window.
  WindowPort& Port();

  // What closing does, without closing: workers stop waiting on the window (see
  // QtWindowPort::BeginClosing), no event runs any more, and the shutdown handler
  // runs once. For an owner that goes away with the window still open.
  void Shutdown();

  // The widget that stands for `control` (a QLabel, QLineEdit, QComboBox,
  // QPushButton or QProgressBar).
  QWidget* ControlWidget(Control control) const;
  template <typename Widget>
  Widget* ControlAs(Control control) const {
    return qobject_cast<Widget*>(ControlWidget(control));
  }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ConnectEvents();
  // Runs an event's handler unless the window is closing.
  void Raise(const std::function<void()> WindowEvents::*handler);

  std::array<QWidget*, kAllControls.size()> controls_{};
  WindowEvents events_;
  std::unique_ptr<QtWindowPort> port_;
  bool startUpScheduled_ = false;
  bool shutDown_ = false;
};

}  // namespace bv
