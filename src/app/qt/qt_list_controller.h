#pragma once
// The download list in the window: the 加入列表 and 下载列表 buttons beside the
// window's own controls, the list window, and the queue that runs the list from
// the store in $XDG_DATA_HOME/bvsave/. The single-item 解析 and 下载 do not go
// through it. Lives on the GUI thread; the queue's reports come from its threads
// and are handed to this thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "app/qt/qt_list_window.h"
#include "lookup/item_lookup.h"
#include "queue/download_queue.h"
#include "store/store.h"

class QPushButton;

namespace bv {

class QtWindow;
struct SharedState;

class QtListController final : public QueueListener {
 public:
  using Notifier = std::function<void(const QString& summary, const QString& body)>;

  // `window` and `state` must outlive the controller. Opens the store; without
  // one, the buttons say why when pressed.
  QtListController(QtWindow& window, SharedState& state);
  ~QtListController() override;
  QtListController(const QtListController&) = delete;
  QtListController& operator=(const QtListController&) = delete;

  // Once the window is shown: puts back what a closed or crashed program left
  // running, and runs the list.
  void StartUp();
  // The item the last 解析 found (the id box still names it), with its chosen
  // quality; or, when the id box holds a list address, every item of that list
  // once the user has confirmed how many.
  void AddToList();
  // Shows the list window (made on the first call).
  void OpenListWindow();
  // A parse found an item.
  void Remember(const Text& input, const FoundItem& lookup);
  // While the window waits for the site, the buttons wait too.
  void HoldButtons(bool busy);
  // Stops the jobs; their rows go on at the next start.
  void Shutdown();

  QtListWindow* ListWindow() const { return listWindow_.data(); }
  DownloadQueue* Queue() const { return queue_.get(); }
  // What tells the user that the list is finished (a desktop notification).
  void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
  // Whether the user is looking at the program (one of its windows is active).
  void SetAttentionCheck(std::function<bool()> check) { attended_ = std::move(check); }

  // QueueListener: any thread.
  void RowChanged(const QueueRow& row) override;
  void ListChanged() override;
  void QueueIdle(int done, int failed) override;

 private:
  void AddPastedList(const struct ListAddress& address);
  bool HaveQueue();

  QtWindow& window_;
  SharedState& state_;
  std::unique_ptr<Store> store_;
  Text storeProblem_;
  std::unique_ptr<DownloadQueue> queue_;
  std::optional<std::pair<Text, FoundItem>> lastLookup_;
  QPushButton* addButton_ = nullptr;
  QPushButton* listButton_ = nullptr;
  QPointer<QtListWindow> listWindow_;
  Notifier notifier_;
  std::function<bool()> attended_;
  std::stop_source readStop_;
  // The receiver of the queue's reports on this thread; goes first, so none
  // arrives once the controller is going away.
  std::unique_ptr<QObject> inbox_;
};

}  // namespace bv
