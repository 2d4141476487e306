#pragma once
// The window of the download list: one line per item (title, part or episode,
// quality, state, output file), how many run at once, and what can be done with
// the selected items: try again, stop, remove, open the file, open its folder.
// Lives on the GUI thread; the queue's reports reach it through the controller.

#include <QWidget>
#include <functional>

#include "app/qt/qt_list_model.h"

class QPushButton;
class QSpinBox;
class QTableView;

namespace bv {

class DownloadQueue;

class QtListWindow final : public QWidget {
 public:
  // `queue` must outlive the window. A finished file opens in the player found
  // through `programDirectory`, its folder in the desktop's file manager.
  QtListWindow(DownloadQueue& queue, const Text& programDirectory, QWidget* parent = nullptr);

  QtListModel& Model() { return model_; }
  QTableView* Table() const { return table_; }

  // The rows as the queue has them now.
  void Reload();

 private:
  void CreateControls();
  // The ids of the selected lines.
  std::vector<std::int64_t> SelectedIds() const;
  std::vector<const QueueRow*> SelectedRows() const;
  void ForSelected(const std::function<Result<void>(std::int64_t)>& action);
  void OpenSelected(bool folder);
  void UpdateButtons();

  DownloadQueue& queue_;
  Text programDirectory_;
  QtListModel model_;
  QTableView* table_ = nullptr;
  QSpinBox* concurrency_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* openFile_ = nullptr;
  QPushButton* openFolder_ = nullptr;
};

}  // namespace bv
