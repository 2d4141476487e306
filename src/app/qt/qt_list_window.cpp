/*
 * Builds the download list's table and buttons, and turns clicks into calls on the queue or into
 * started programs. CreateControls wires everything once, then Reload hands the queue's rows to
 * the model. A click goes through ForSelected or OpenSelected, which read the selection afresh, so
 * no list of selected items is kept. UpdateButtons derives the enabled buttons from that same
 * selection and runs again when the selection, the data or the whole model changes.
 */
#include "app/qt/qt_list_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>
#include <set>

#include "download/merge_finish.h"
#include "net/code_pages.h"
#include "queue/download_queue.h"
#include "util/console_runner.h"

namespace bv {
namespace {

// The object name is the label itself, so changing a label also changes the name that findChild
// looks up.
QPushButton* NamedButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(text);
  return button;
}

}  // namespace

QtListWindow::QtListWindow(DownloadQueue& queue, const Text& programDirectory, QWidget* parent)
    : QWidget(parent, Qt::Window), queue_(queue), programDirectory_(programDirectory) {
  setObjectName(QStringLiteral("下载列表窗口"));
  setWindowTitle(QStringLiteral("下载列表"));
  resize(760, 420);
  CreateControls();
  // Comes last: the model's signals are connected by now, so a change it reports also refreshes
  // the buttons.
  Reload();
}

void QtListWindow::CreateControls() {
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("列表"));
  table_->setModel(&model_);
  // selectedRows() reports only rows selected across their full width, so SelectedRows depends on
  // this setting.
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Widths take effect only after setModel, since the header has no sections before it.
  table_->setColumnWidth(QtListModel::Title, 220);
  table_->setColumnWidth(QtListModel::State, 220);

  concurrency_ = new QSpinBox(this);
  concurrency_->setObjectName(QStringLiteral("同时下载"));
  // Range before value, as setValue clamps to the range. The signal is connected last, so showing
  // the queue's number does not write it back.
  concurrency_->setRange(1, DownloadQueue::kMaxConcurrency);
  concurrency_->setValue(queue_.Concurrency());
  connect(concurrency_, &QSpinBox::valueChanged, this,
          [this](int count) { queue_.SetConcurrency(count); });

  retry_ = NamedButton(QStringLiteral("重试"), this);
  stop_ = NamedButton(QStringLiteral("停止"), this);
  remove_ = NamedButton(QStringLiteral("移除"), this);
  openFile_ = NamedButton(QStringLiteral("打开文件"), this);
  openFolder_ = NamedButton(QStringLiteral("打开文件夹"), this);
  connect(retry_, &QPushButton::clicked, this,
          [this] { ForSelected([this](std::int64_t id) { return queue_.Retry(id); }); });
  connect(stop_, &QPushButton::clicked, this,
          [this] { ForSelected([this](std::int64_t id) { return queue_.Stop(id); }); });
  connect(remove_, &QPushButton::clicked, this,
          [this] { ForSelected([this](std::int64_t id) { return queue_.Remove(id); }); });
  connect(openFile_, &QPushButton::clicked, this, [this] { OpenSelected(false); });
  connect(openFolder_, &QPushButton::clicked, this, [this] { OpenSelected(true); });
  // setModel installs a new selection model, so this connection has to come after it.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateButtons(); });
  // A selected row can change state while the selection stays, such as from Waiting to Done, which
  // turns 停止 off and 打开文件 on.
  connect(&model_, &QAbstractItemModel::dataChanged, this, [this] { UpdateButtons(); });
  // A model reset clears the selection without selectionChanged being emitted, so it needs its own
  // connection.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("同时下载:"), this));
  bar->addWidget(concurrency_);
  bar->addStretch();
  for (QPushButton* button : {retry_, stop_, remove_, openFile_, openFolder_})
    bar->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(bar);
  UpdateButtons();
}

void QtListWindow::Reload() {
  Result<std::vector<QueueRow>> rows = queue_.Rows();
  // A list that cannot be read shows empty; the rows stay in the file.
  model_.SetRows(rows ? std::move(*rows) : std::vector<QueueRow>());
}

// The pointers come from the model and are for use at once: do not keep them across a change of
// its rows.
std::vector<const QueueRow*> QtListWindow::SelectedRows() const {
  std::vector<const QueueRow*> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    if (const QueueRow* row = model_.RowAt(index.row())) rows.push_back(row);
  return rows;
}

std::vector<std::int64_t> QtListWindow::SelectedIds() const {
  std::vector<std::int64_t> ids;
  for (const QueueRow* row : SelectedRows()) ids.push_back(row->item.id);
  return ids;
}

// Results are dropped, so an id whose action fails does not keep the rest from their turn. The
// queue is given every selected id, whatever its state.
void QtListWindow::ForSelected(const std::function<Result<void>(std::int64_t)>& action) {
  // Ids first: an action may change the rows under the selection.
  for (const std::int64_t id : SelectedIds()) (void)action(id);
}

void QtListWindow::OpenSelected(bool folder) {
  for (const QueueRow* row : SelectedRows()) {
    const Text& output = row->item.outputPath;
    // One Done row is enough to enable the open buttons, so a mixed selection gets here and its
    // other rows are passed over.
    if (row->item.state != ItemState::Done || output.empty()) continue;
    // Only the program's own paths are handed on, as one argument: no shell. A
    // start that fails is not told, as after a download: the list has no line for it.
    if (folder) {
      const std::string parent = std::filesystem::path(AnsiToUtf8(output)).parent_path().string();
      (void)StartDetached("xdg-open", {Utf8ToAnsi(parent)});
    } else {
      (void)StartDetached(PlayerPath(programDirectory_), {output});
    }
  }
}

void QtListWindow::UpdateButtons() {
  bool canRetry = false, canStop = false, canOpen = false;
  const std::vector<const QueueRow*> rows = SelectedRows();
  for (const QueueRow* row : rows) {
    const ItemState state = row->item.state;
    // The flags add up over the selection: one Failed and one Waiting row enable both 重试 and 停止.
    // With no rows all stay false.
    canRetry |= state == ItemState::Failed || state == ItemState::Stopped;
    canStop |= state == ItemState::Waiting || IsRunning(state);
    canOpen |= state == ItemState::Done;
  }
  retry_->setEnabled(canRetry);
  stop_->setEnabled(canStop);
  remove_->setEnabled(!rows.empty());
  openFile_->setEnabled(canOpen);
  openFolder_->setEnabled(canOpen);
}

}  // namespace bv
