#pragma once
// The download list at work: its rows live in the Store, and up to three of them
// run at once, each as an ordinary download job (with resume) on a thread of its
// own. Toolkit-free; a face shows the rows and is told of changes through a
// QueueListener.
//
// Threads: every call may come from any thread. Listener calls come from the
// queue's own threads (never from inside a call of the face), so a face hands them
// to its own thread.
//
// Going away (Shutdown, or the destructor) stops the running jobs and leaves their
// rows waiting with their percent: the next start goes on from their ranges. A
// crash leaves them running in the file; Start puts them back (Store::Recover).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "config/settings.h"
#include "lookup/site_pacer.h"
#include "store/store.h"

namespace bv {

// A row as a face shows it.
struct QueueRow {
  ListItem item;
  // Not done in this list, but the history holds it in this quality with its file
  // still there.
  bool savedBefore = false;
  // While fetching: the transfer's figures (UTF-8, "42% · 8.3 MB/s · 剩余 00:12").
  std::string figures;
};

class QueueListener {
 public:
  virtual ~QueueListener() = default;
  // One row changed (state, percent, figures, message).
  virtual void RowChanged(const QueueRow& row) = 0;
  // Rows were added or removed, or moved: the face reads Rows() again.
  virtual void ListChanged() = 0;
  // The last running job ended and nothing waits: the list is finished for now.
  virtual void QueueIdle(int done, int failed) = 0;
};

class DownloadQueue {
 public:
  static constexpr int kMaxConcurrency = 3;

  // `settings` is asked when each job starts (a sign-in on the way counts).
  // `store` and `listener` must outlive the queue.
  DownloadQueue(Store& store, std::function<Settings()> settings, QueueListener& listener,
                int concurrency = 1);
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  // Puts back the rows a gone runner left running, and starts running the list.
  void Start();
  // Appends the rows (as waiting) and runs them in turn.
  Result<std::vector<ListItem>> Add(std::vector<ListItem> items);
  // The rows in list order, with what the running ones are doing now.
  Result<std::vector<QueueRow>> Rows();

  // How many jobs run at once: 1 to kMaxConcurrency.
  void SetConcurrency(int count);
  int Concurrency() const;

  // A failed or stopped row waits again (its ranges in place stay).
  Result<void> Retry(std::int64_t id);
  // A running row's job ends (its ranges stay); a waiting row is held back.
  Result<void> Stop(std::int64_t id);
  // The row leaves the list; a running job is stopped first.
  Result<void> Remove(std::int64_t id);

  // Rows running now.
  int Running() const;
  // Stops every job and waits for them; later calls start nothing.
  void Shutdown();

 private:
  struct Worker;
  class ItemObserver;

  void Schedule();
  void StartWorker(ListItem item);
  void RunWorker(Worker& worker);
  void FinishWorker(Worker& worker, const ItemChange& change, bool done, bool failed);
  QueueRow RowOf(const ListItem& item);
  void Publish(const ListItem& item, std::string figures = {});
  void Wake();

  Store& store_;
  std::function<Settings()> settings_;
  QueueListener& listener_;
  SitePacer pacer_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool wakeUp_ = false;
  bool shutDown_ = false;
  int concurrency_;
  std::map<std::int64_t, std::unique_ptr<Worker>> workers_;
  std::vector<std::unique_ptr<Worker>> ended_;
  int doneSinceIdle_ = 0, failedSinceIdle_ = 0;
  bool ranSinceIdle_ = false;
  std::jthread scheduler_;
};

}  // namespace bv
