/*
 * Builds the fixed-size window from the kLayout table and turns Qt's signals into calls of the
 * handlers in WindowEvents. The constructor makes the controls, then the port, then the
 * connections; until SetEvents is called the handlers are empty and events do nothing. User events
 * and start-up pass through Raise, which drops them once the port is closing. Shutdown calls its
 * handler directly, because it runs in just that state.
 */
#include "app/qt/qt_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <utility>

#include "app/qt/qt_progress_bar.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_window_port.h"
#include "app/window_texts.h"

namespace bv {
namespace {

enum class Kind { PictureBox, Label, WrappingLabel, ComboBox, EditBox, Button, ProgressBar };

// One row of kLayout. The order of rows is free, since CreateControls files each widget under its
// enum value, but a Control without a row would leave a null pointer in controls_.
struct ControlLayout {
  Control control;
  Kind kind;
  int left, top, width, height;
};

// Places are the window's own units, which are pixels of the client area.
constexpr std::array<ControlLayout, kAllControls.size()> kLayout = {{
    {Control::CoverPicture, Kind::PictureBox, 32, 16, 134, 179},
    {Control::TitleLabel, Kind::Label, 184, 8, 472, 24},
    {Control::EpisodeLabel, Kind::Label, 184, 40, 472, 32},
    {Control::DescriptionLabel, Kind::WrappingLabel, 184, 80, 480, 136},
    {Control::KindCombo, Kind::ComboBox, 32, 232, 104, 20},
    {Control::IdEdit, Kind::EditBox, 32, 256, 104, 20},
    {Control::ParseButton, Kind::Button, 144, 232, 112, 40},
    {Control::QualityCombo, Kind::ComboBox, 32, 288, 104, 20},
    {Control::DownloadButton, Kind::Button, 144, 280, 112, 32},
    {Control::StatusLabel, Kind::Label, 32, 320, 632, 16},
    {Control::ProgressBar, Kind::ProgressBar, 32, 344, 624, 24},
    {Control::ConverterCaption, Kind::Label, 504, 248, 40, 24},
    {Control::AvEdit, Kind::EditBox, 552, 240, 104, 20},
    {Control::BvEdit, Kind::EditBox, 552, 264, 104, 20},
    {Control::ConvertButton, Kind::Button, 584, 288, 72, 24},
}};

constexpr int kLeft = 50;
constexpr int kTop = 50;
constexpr int kWidth = 687;
constexpr int kHeight = 410;
constexpr int kInitialProgressMaximum = 100;

QWidget* CreateControl(Kind kind, QWidget* parent) {
  switch (kind) {
    case Kind::PictureBox: {
      auto* picture = new QLabel(parent);
      picture->setAlignment(Qt::AlignCenter);
      return picture;
    }
    case Kind::Label:
    case Kind::WrappingLabel: {
      auto* label = new QLabel(parent);
      // Titles and descriptions come from the site: never interpret them as markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Only WrappingLabel breaks long text into lines; the other labels cut it off at their
      // width.
      label->setWordWrap(kind == Kind::WrappingLabel);
      return label;
    }
    case Kind::ComboBox:
      return new QComboBox(parent);
    case Kind::EditBox:
      return new QLineEdit(parent);
    case Kind::Button:
      return new QPushButton(parent);
    case Kind::ProgressBar: {
      // Must be a QtProgressBar: the port's SetProgressText finds it by dynamic_cast and passes
      // over a plain QProgressBar.
      auto* bar = new QtProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, kInitialProgressMaximum);
      bar->setValue(0);  // a fresh QProgressBar reads -1
      return bar;
    }
  }
  return nullptr;
}

}  // namespace

QtWindow::QtWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Ver 1.0.2"));
  setGeometry(kLeft, kTop, kWidth, kHeight);
  // The controls have absolute places and no layout, so they would not follow a change of size.
  setFixedSize(kWidth, kHeight);
  CreateControls();
  // Has to exist before any signal arrives, because Raise uses port_ without a null check.
  port_ = std::make_unique<QtWindowPort>(*this);
  ConnectEvents();
}

// Does not run the shutdown handler: what its lambda captured may be gone by now, as in
// ProgramWindow, where window_ is destroyed last. Such an owner calls Shutdown() beforehand.
QtWindow::~QtWindow() {
  // Workers still waiting on the window get their neutral answers.
  if (port_) port_->BeginClosing();
}

void QtWindow::CreateControls() {
  for (const ControlLayout& layout : kLayout) {
    QWidget* widget = CreateControl(layout.kind, this);
    const std::string_view name = ControlName(layout.control);
    // The length is passed along because a string_view need not end in a NUL.
    widget->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    widget->setGeometry(layout.left, layout.top, layout.width, layout.height);
    controls_[static_cast<std::size_t>(layout.control)] = widget;
  }
  const WindowTexts& texts = WindowTexts::Get();
  auto* kind = ControlAs<QComboBox>(Control::KindCombo);
  kind->addItem(QStringLiteral("EP"));
  kind->addItem(QStringLiteral("BV"));
  ControlAs<QLineEdit>(Control::IdEdit)->setText(QStringLiteral("317772"));
  ControlAs<QPushButton>(Control::ParseButton)->setText(ToQString(texts.parseButton));
  ControlAs<QPushButton>(Control::DownloadButton)->setText(ToQString(texts.downloadButton));
  ControlAs<QLabel>(Control::ConverterCaption)->setText(ToQString(texts.converterCaption));
  ControlAs<QLineEdit>(Control::AvEdit)->setText(QStringLiteral("170001"));
  ControlAs<QPushButton>(Control::ConvertButton)->setText(ToQString(texts.convertButton));
}

void QtWindow::ConnectEvents() {
  // activated, not currentIndexChanged: only a selection by the user is an event.
  connect(ControlAs<QComboBox>(Control::KindCombo), &QComboBox::activated, this,
          [this](int) { Raise(&WindowEvents::selectIdKind); });
  connect(ControlAs<QPushButton>(Control::ParseButton), &QPushButton::clicked, this,
          [this] { Raise(&WindowEvents::runParse); });
  connect(ControlAs<QPushButton>(Control::DownloadButton), &QPushButton::clicked, this,
          [this] { Raise(&WindowEvents::startDownload); });
  connect(ControlAs<QPushButton>(Control::ConvertButton), &QPushButton::clicked, this,
          [this] { Raise(&WindowEvents::convertAvToBv); });
}

void QtWindow::SetEvents(WindowEvents events) {
  events_ = std::move(events);
}

WindowPort& QtWindow::Port() {
  return *port_;
}

QWidget* QtWindow::ControlWidget(Control control) const {
  const auto index = static_cast<std::size_t>(control);
  // A null result passes through ControlAs as null too, as does a widget of another type, so
  // callers can test just the pointer.
  return index < controls_.size() ? controls_[index] : nullptr;
}

void QtWindow::Raise(const std::function<void()> WindowEvents::*handler) {
  // Also covers events already queued when closing began, such as the start-up timer.
  if (port_->Closing()) return;
  // A copy: the handler may run a nested event loop (message boxes).
  const std::function<void()> run = events_.*handler;
  if (run) run();
}

void QtWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (startUpScheduled_) return;
  // Set when the timer is started, not when it fires, so hiding and showing the window again
  // cannot run the start-up twice.
  startUpScheduled_ = true;
  // After the first show, so that the start-up message appears over a visible window.
  QTimer::singleShot(0, this, [this] { Raise(&WindowEvents::startUp); });
}

void QtWindow::Shutdown() {
  // First release the workers: the handler waits for them, and they must not wait
  // for this thread in turn.
  port_->BeginClosing();
  // Set before the handler is called, so that a second call, from closeEvent, the owner or within
  // the handler itself, returns here and the jobs are shut down once.
  if (shutDown_) return;
  shutDown_ = true;
  if (events_.shutdown) events_.shutdown();
}

void QtWindow::closeEvent(QCloseEvent* event) {
  // Returns only when the handler is done, so the window is still there while jobs are ending.
  Shutdown();
  event->accept();
}

}  // namespace bv
