/*
 * Connects two buttons and a list window to a download queue kept in a store. The add button takes
 * one of two paths: a list address other than a season is read in the background and confirmed,
 * while anything else must match the lookup kept by Remember. The queue's reports are posted to
 * inbox_, so the list window is updated on the GUI thread. Without a store, queue_ stays null, and
 * both buttons answer with the stored reason.
 */
#include "app/qt/qt_list_controller.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>

#include "app/qt/qt_list_window.h"
#include "app/qt/qt_notification.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_window.h"
#include "app/window_texts.h"
#include "config/settings.h"
#include "lookup/list_input.h"
#include "net/code_pages.h"
#include "queue/queue_items.h"

namespace bv {
namespace {

// In the free strip below the progress bar, left of the sign-in button and clear
// of the window's own controls.
constexpr int kButtonTop = 376, kButtonWidth = 80, kButtonHeight = 24;
constexpr int kAddLeft = 32, kListLeft = 120;

MessageAnswer Say(QtWindow& window, const std::string& utf8,
                  MessageButtons buttons = MessageButtons::Ok) {
  return window.Port().ShowMessage(Utf8ToAnsi(utf8), buttons);
}

}  // namespace

QtListController::QtListController(QtWindow& window, SharedState& state)
    : window_(window), state_(state), inbox_(std::make_unique<QObject>()) {
  Result<std::unique_ptr<Store>> opened = Store::OpenDefault();
  if (opened) {
    store_ = std::move(*opened);
    if (store_->SetAside())
      std::fprintf(stderr, "bvsave: %s\n",
                   AnsiToUtf8(DescribeSetAside(*store_->SetAside())).c_str());
    // The queue gets a function for its settings, so it can take a newer snapshot later, but
    // listConcurrency is read once, here.
    queue_ = std::make_unique<DownloadQueue>(
        *store_, [&state] { return state.SettingsSnapshot(); }, *this,
        state.SettingsSnapshot().listConcurrency);
  } else {
    storeProblem_ = opened.error().message;
    std::fprintf(stderr, "bvsave: no download list: %s\n", storeProblem_.c_str());
  }
  notifier_ = [](const QString& summary, const QString& body) {
    ShowDesktopNotification(summary, body);
  };
  // activeWindow is null when none of this application's windows has the focus.
  attended_ = [] { return QApplication::activeWindow() != nullptr; };
  addButton_ = new QPushButton(QStringLiteral("加入列表"), &window);
  addButton_->setObjectName(QStringLiteral("加入列表"));
  addButton_->setGeometry(kAddLeft, kButtonTop, kButtonWidth, kButtonHeight);
  listButton_ = new QPushButton(QStringLiteral("下载列表"), &window);
  listButton_->setObjectName(QStringLiteral("下载列表"));
  listButton_->setGeometry(kListLeft, kButtonTop, kButtonWidth, kButtonHeight);
  QObject::connect(addButton_, &QPushButton::clicked, addButton_, [this] { AddToList(); });
  QObject::connect(listButton_, &QPushButton::clicked, listButton_, [this] { OpenListWindow(); });
}

QtListController::~QtListController() {
  // The order matters. The queue is stopped first, then dropping inbox_ discards reports already
  // posted, whose lambdas use this object. The list window was built on *queue_, so it is deleted
  // while the queue still exists; the QPointer is null if it is already gone.
  Shutdown();
  inbox_.reset();
  delete listWindow_.data();
}

void QtListController::StartUp() {
  if (queue_) queue_->Start();
}

void QtListController::Shutdown() {
  // Also ends a list read that AddPastedList is waiting for. The destructor calls this again, and
  // a repeated stop request changes nothing.
  readStop_.request_stop();
  if (queue_) queue_->Shutdown();
}

bool QtListController::HaveQueue() {
  if (queue_) return true;
  Say(window_, "下载列表不可用:" + storeProblem_);
  return false;
}

void QtListController::Remember(const Text& input, const FoundItem& lookup) {
  // Replaces the earlier lookup, so only the latest found item can be added.
  lastLookup_.emplace(input, lookup);
  // The cover's bytes are the window's; the list needs none of them.
  lastLookup_->second.cover.clear();
}

void QtListController::HoldButtons(bool busy) {
  addButton_->setEnabled(!busy);
}

void QtListController::AddToList() {
  if (!HaveQueue()) return;
  WindowPort& port = window_.Port();
  const Text input = port.GetText(Control::IdEdit);
  // A list address needs no earlier parse. A season address is not expanded: it falls through and
  // adds only the item that was looked up.
  if (const std::optional<ListAddress> list = RecogniseListAddress(AnsiToUtf8(input));
      list && list->kind != ListKind::Season) {
    AddPastedList(*list);
    return;
  }
  const int quality = port.SelectedIndex(Control::QualityCombo);
  // The quality index belongs to the remembered lookup. After parsing 1BK411W75W and then typing
  // 100367, the texts differ and the user is asked to parse first.
  if (!lastLookup_ || lastLookup_->first != input || quality < 0) {
    port.ShowMessage(WindowTexts::Get().pleaseParseFirst, MessageButtons::Ok);
    return;
  }
  const Result<std::vector<ListItem>> added =
      queue_->Add({ListItemFromLookup(input, lastLookup_->second, quality, JobChoices{})});
  if (!added) Say(window_, "无法加入下载列表:" + added.error().message);
}

void QtListController::AddPastedList(const ListAddress& address) {
  const Settings settings = state_.SettingsSnapshot();
  const std::stop_token stop = readStop_.get_token();
  // Stays empty if the background function never ran; the check after the wait then returns
  // silently, as it does after a stop.
  std::optional<Result<PastedList>> read;
  // The window keeps handling events during the wait, so an enabled button could start a second
  // read.
  addButton_->setEnabled(false);
  window_.Port().SetBusy(true);
  window_.Port().RunInBackground(
      [&] { read.emplace(ReadPastedList(address, settings, JobChoices{}, stop)); });
  window_.Port().SetBusy(false);
  addButton_->setEnabled(true);
  if (stop.stop_requested() || !read) return;
  if (!*read) {
    Say(window_, "无法读取列表:" + read->error().message);
    return;
  }
  PastedList& pasted = **read;
  if (pasted.items.empty()) {
    Say(window_, "列表中没有可下载的视频");
    return;
  }
  // With 12 items and 2 skipped ones the question gives both numbers; with none skipped the
  // bracketed part is left out.
  std::string question = "共 " + std::to_string(pasted.items.size()) + " 项";
  if (!pasted.contents.skipped.empty())
    question += "(另有 " + std::to_string(pasted.contents.skipped.size()) + " 项已失效)";
  question += ",加入下载列表?";
  // Any answer other than Yes leaves the list unchanged.
  if (Say(window_, question, MessageButtons::YesNo) != MessageAnswer::Yes) return;
  // The items are moved away here, so their count has to be taken before this.
  const Result<std::vector<ListItem>> added = queue_->Add(std::move(pasted.items));
  if (!added) Say(window_, "无法加入下载列表:" + added.error().message);
}

void QtListController::OpenListWindow() {
  if (!HaveQueue()) return;
  // The QPointer turns null when the window is deleted, so the next press builds a new one. The
  // program directory is taken only at that moment.
  if (!listWindow_)
    listWindow_ = new QtListWindow(*queue_, state_.SettingsSnapshot().programDirectory, &window_);
  listWindow_->show();
  listWindow_->raise();
}

void QtListController::RowChanged(const QueueRow& row) {
  // The row is captured by value because the lambda runs after this call has returned, when the
  // caller's reference may no longer hold.
  QMetaObject::invokeMethod(
      inbox_.get(),
      [this, row] {
        if (listWindow_) listWindow_->Model().UpdateRow(row);
      },
      Qt::QueuedConnection);
}

void QtListController::ListChanged() {
  QMetaObject::invokeMethod(
      inbox_.get(),
      [this] {
        if (listWindow_) listWindow_->Reload();
      },
      Qt::QueuedConnection);
}

void QtListController::QueueIdle(int done, int failed) {
  // The attention check runs inside the posted call because it asks QApplication about its
  // windows, which belongs on the GUI thread.
  QMetaObject::invokeMethod(
      inbox_.get(),
      [this, done, failed] {
        // Someone looking at the window sees the list end; only the absent are told.
        if ((attended_ && attended_()) || !notifier_) return;
        // 5 done and 1 failed gives "完成 5 项,失败 1 项"; with no failures the second part is missing.
        QString body = QStringLiteral("完成 %1 项").arg(done);
        if (failed > 0) body += QStringLiteral(",失败 %1 项").arg(failed);
        notifier_(QStringLiteral("下载列表已完成"), body);
      },
      Qt::QueuedConnection);
}

}  // namespace bv
