/*
 * Runs the store's waiting rows as download jobs, one thread per job, and reports changes to a
 * listener. A scheduler thread sleeps until woken, joins workers that have ended, and claims and
 * starts waiting rows while slots are free. A worker runs its job, writes the outcome to the
 * store, publishes the row and moves itself to the ended list, which wakes the scheduler again.
 * One mutex guards the worker map, the flags and the counters; building a row takes it, so no
 * caller of Publish may hold it.
 */
#include "queue/download_queue.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "net/code_pages.h"
#include "net/system_texts.h"
#include "progress/transfer_progress.h"
#include "queue/list_job.h"
#include "store/item_key.h"

namespace bv {

// One running job. It is held by pointer, so its address stays the same while it moves from
// workers_ to ended_ and the job's thread can keep a reference to it.
struct DownloadQueue::Worker {
  ListItem item;
  std::stop_source stop;
  // Why the job is being stopped: by the user (the row stays stopped), to leave
  // the list, or else (shutdown) to go on at the next start.
  bool stoppedByUser = false;
  bool removed = false;
  std::string figures;  // under the queue's mutex
  // Declared last so that it is destroyed first: its destructor joins the thread while the members
  // above, which the thread uses, still exist.
  std::jthread thread;
};

// Turns the job's reports into the row's state, percent and figures.
class DownloadQueue::ItemObserver final : public JobObserver {
 public:
  ItemObserver(DownloadQueue& queue, Worker& worker) : queue_(queue), worker_(worker) {}

  void SetProgressMaximum(int) override {}
  void StepProgress() override {}
  void ResetProgress() override { progress_.Reset(); }
  // The store is written only when the whole percent changes, while the text line has its own
  // limit by time. 50 of 200 bytes is 25 percent; an unknown total counts as 0.
  void TransferredBytes(std::int64_t done, std::int64_t total) override {
    const int percent =
        total > 0 ? static_cast<int>(std::min<std::int64_t>(done * 100 / total, 100)) : 0;
    const std::optional<std::string> line = progress_.Update(done, total);
    if (percent != percent_) {
      percent_ = percent;
      (void)queue_.store_.Update(worker_.item.id, ItemChange{.percent = percent});
      worker_.item.percent = percent;
    } else if (!line) {
      return;
    }
    if (line) {
      std::lock_guard lock(queue_.mutex_);
      worker_.figures = *line;
    }
    queue_.Publish(worker_.item);
  }
  void SetStatus(const Text& text) override {
    const SystemTexts& texts = Texts();
    // The job's stage is recognised by its status text. The first text for converting or joining
    // switches the row to Merging, and merging_ keeps later ones from writing that state again.
    if (merging_ ||
        (text != texts.converting && text != texts.joiningVideo && text != texts.joiningAudioVideo))
      return;
    merging_ = true;
    worker_.item.state = ItemState::Merging;
    (void)queue_.store_.Update(worker_.item.id, ItemChange{.state = ItemState::Merging});
    {
      std::lock_guard lock(queue_.mutex_);
      worker_.figures.clear();
    }
    queue_.Publish(worker_.item);
  }
  // Kept as the row's message: a list asks nothing and shows no boxes.
  void Notice(const Text& text) override { notice_ = text; }
  // The only question a job asks is whether to open the result: the row's own
  // "open" does that when the user wants it.
  bool AskYesNo(const Text&) override { return false; }
  void Finished(const JobResult&) override {}

  const Text& LastNotice() const { return notice_; }

 private:
  DownloadQueue& queue_;
  Worker& worker_;
  TransferProgress progress_;
  // -1 matches no real percent, so the first report is stored and published even at 0.
  int percent_ = -1;
  bool merging_ = false;
  Text notice_;
};

// The pacing is read once, through settings_ because the parameter has been moved from by then, so
// settings_ must stay declared before pacer_. All jobs share this one pacer.
DownloadQueue::DownloadQueue(Store& store, std::function<Settings()> settings,
                             QueueListener& listener, int concurrency)
    : store_(store),
      settings_(std::move(settings)),
      listener_(listener),
      pacer_(PacingFromSettings(settings_())),
      concurrency_(std::clamp(concurrency, 1, kMaxConcurrency)) {}

DownloadQueue::~DownloadQueue() {
  Shutdown();
}

void DownloadQueue::Start() {
  std::lock_guard lock(mutex_);
  if (shutDown_ || scheduler_.joinable()) return;
  (void)store_.Recover();
  // The rows already waiting are the scheduler's first work.
  wakeUp_ = true;
  scheduler_ = std::jthread([this] { Schedule(); });
}

void DownloadQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    wakeUp_ = true;
  }
  wake_.notify_all();
}

Result<std::vector<ListItem>> DownloadQueue::Add(std::vector<ListItem> items) {
  Result<std::vector<ListItem>> added = store_.Add(std::move(items));
  if (!added) return added;
  listener_.ListChanged();
  Wake();
  return added;
}

// Takes mutex_ itself, but asks the store before that, so a history lookup does not hold up the
// workers. A failed lookup counts as not saved.
QueueRow DownloadQueue::RowOf(const ListItem& item) {
  QueueRow row;
  row.item = item;
  if (item.state != ItemState::Done && item.quality != 0) {
    const Text key = MakeItemKey(item);
    if (!key.empty()) row.savedBefore = store_.IsSaved(key, item.quality).value_or(false);
  }
  std::lock_guard lock(mutex_);
  if (const auto found = workers_.find(item.id); found != workers_.end())
    row.figures = found->second->figures;
  return row;
}

Result<std::vector<QueueRow>> DownloadQueue::Rows() {
  const Result<std::vector<ListItem>> items = store_.LoadList();
  if (!items) return Unexpected(items.error());
  std::vector<QueueRow> rows;
  rows.reserve(items->size());
  for (const ListItem& item : *items) rows.push_back(RowOf(item));
  return rows;
}

void DownloadQueue::Publish(const ListItem& item, std::string figures) {
  QueueRow row = RowOf(item);
  if (!figures.empty()) row.figures = std::move(figures);
  listener_.RowChanged(row);
}

// Raising the count fills the new slots at once. Lowering it stops no running job but holds back
// new ones until enough have ended. Values are clamped: 0 becomes 1 and 9 becomes 3.
void DownloadQueue::SetConcurrency(int count) {
  {
    std::lock_guard lock(mutex_);
    concurrency_ = std::clamp(count, 1, kMaxConcurrency);
  }
  Wake();
}

int DownloadQueue::Concurrency() const {
  std::lock_guard lock(mutex_);
  return concurrency_;
}

int DownloadQueue::Running() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(workers_.size());
}

Result<void> DownloadQueue::Retry(std::int64_t id) {
  const Result<ListItem> item = store_.Get(id);
  if (!item) return Unexpected(item.error());
  if (item->state != ItemState::Failed && item->state != ItemState::Stopped)
    return Fail(FailureKind::Usage, "only a failed or stopped item can be tried again");
  const Result<void> changed =
      store_.Update(id, ItemChange{.state = ItemState::Waiting, .message = Text()});
  if (!changed) return changed;
  if (const Result<ListItem> now = store_.Get(id)) Publish(*now);
  Wake();
  return {};
}

Result<void> DownloadQueue::Stop(std::int64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = workers_.find(id); found != workers_.end()) {
      // Set before the stop request, because RunWorker reads it once the job has ended to choose
      // between Stopped and Waiting.
      found->second->stoppedByUser = true;
      found->second->stop.request_stop();
      return {};
    }
  }
  const Result<ListItem> item = store_.Get(id);
  if (!item) return Unexpected(item.error());
  if (item->state != ItemState::Waiting) return {};
  const Result<void> changed = store_.Update(id, ItemChange{.state = ItemState::Stopped});
  if (!changed) return changed;
  if (const Result<ListItem> now = store_.Get(id)) Publish(*now);
  return {};
}

Result<void> DownloadQueue::Remove(std::int64_t id) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = workers_.find(id); found != workers_.end()) {
      // The worker removes the row once its job has let go of the files.
      found->second->removed = true;
      found->second->stop.request_stop();
      return {};
    }
  }
  const Result<void> removed = store_.Remove(id);
  if (!removed) return removed;
  listener_.ListChanged();
  return {};
}

void DownloadQueue::Schedule() {
  for (;;) {
    std::vector<std::unique_ptr<Worker>> ended;
    {
      std::unique_lock lock(mutex_);
      // The wakeUp_ flag keeps a wake that comes while the loop is busy from being lost; several
      // such wakes merge into one pass.
      wake_.wait(lock, [this] { return wakeUp_ || shutDown_; });
      wakeUp_ = false;
      ended.swap(ended_);
      if (shutDown_) break;
    }
    ended.clear();  // joins their threads, which have done their last step
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (shutDown_ || static_cast<int>(workers_.size()) >= concurrency_) break;
      }
      const Result<std::optional<ListItem>> claimed = store_.ClaimNextWaiting();
      if (!claimed || !*claimed) break;
      StartWorker(std::move(**claimed));
    }
    int done = 0, failed = 0;
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      // ranSinceIdle_ limits the report to once per run of jobs, so a wake with an empty list
      // reports nothing. Two finished jobs and one failed give QueueIdle(2, 1); a job ended by a
      // stop counts as neither.
      if (workers_.empty() && ranSinceIdle_) {
        idle = true;
        done = std::exchange(doneSinceIdle_, 0);
        failed = std::exchange(failedSinceIdle_, 0);
        ranSinceIdle_ = false;
      }
    }
    if (idle) listener_.QueueIdle(done, failed);
  }
}

void DownloadQueue::StartWorker(ListItem item) {
  auto worker = std::make_unique<Worker>();
  worker->item = std::move(item);
  // The worker enters the map before its thread starts, because FinishWorker looks it up there.
  // Publishing before the thread starts also puts this report ahead of the job's own.
  Worker& started = *worker;
  {
    std::lock_guard lock(mutex_);
    ranSinceIdle_ = true;
    workers_.emplace(started.item.id, std::move(worker));
  }
  Publish(started.item);
  // RunWorker may finish before this assignment does. The Worker still exists then, since it is
  // destroyed only on this thread, or by Shutdown after joining it.
  started.thread = std::jthread([this, &started] { RunWorker(started); });
}

void DownloadQueue::RunWorker(Worker& worker) {
  const Settings settings = settings_();
  ItemObserver observer(*this, worker);
  const ListJobResult result =
      RunListItem(worker.item, settings, pacer_, observer, worker.stop.get_token());
  ItemChange change;
  const bool done = result.job.has_value();
  bool failed = false;
  // Success is tested first, so a job that completed despite a stop request is still done. Once a
  // stop was requested, an error of another kind counts as a stop too.
  if (done) {
    change.state = ItemState::Done;
    change.percent = 100;
    change.outputPath = result.job->outputPath;
    change.message = observer.LastNotice();
    const Text key = MakeItemKey(result.item);
    if (MadeOutput(result.job) && !key.empty()) {
      HistoryEntry entry;
      entry.itemKey = key;
      entry.quality = result.quality;
      entry.codec = result.item.codecOrder;
      entry.outputPath = result.job->outputPath;
      std::error_code error;
      // This overload reports a failure in `error` instead of throwing; the size is then recorded
      // as 0.
      const auto size = std::filesystem::file_size(AnsiToUtf8(result.job->outputPath), error);
      entry.fileSize = error ? 0 : static_cast<std::int64_t>(size);
      entry.title = result.item.title;
      (void)store_.Record(std::move(entry));
    }
  } else if (result.job.error().kind == FailureKind::Stopped || worker.stop.stop_requested()) {
    // A shutdown leaves the row to go on at the next start.
    change.state = worker.stoppedByUser ? ItemState::Stopped : ItemState::Waiting;
  } else {
    failed = true;
    change.state = ItemState::Failed;
    const Text& message = result.job.error().message;
    change.message = message.empty() ? observer.LastNotice() : message;
  }
  FinishWorker(worker, change, done, failed);
}

// The order matters. The store is written first so that the row published is the final one. The
// figures are cleared because RowOf would still pick them up from workers_. The counts are raised
// before the worker leaves the map, since the scheduler reads them once the map is empty.
void DownloadQueue::FinishWorker(Worker& worker, const ItemChange& change, bool done, bool failed) {
  const bool removed = worker.removed;
  if (removed)
    (void)store_.Remove(worker.item.id);
  else
    (void)store_.Update(worker.item.id, change);
  const std::int64_t id = worker.item.id;
  {
    std::lock_guard lock(mutex_);
    if (done) ++doneSinceIdle_;
    if (failed) ++failedSinceIdle_;
    worker.figures.clear();
  }
  if (removed)
    listener_.ListChanged();
  else if (const Result<ListItem> now = store_.Get(id))
    Publish(*now);
  {
    std::lock_guard lock(mutex_);
    const auto found = workers_.find(id);
    // After this block the thread only notifies; the Worker lives on in ended_ until that thread
    // is joined.
    ended_.push_back(std::move(found->second));
    workers_.erase(found);
    wakeUp_ = true;
  }
  wake_.notify_all();
}

// The scheduler is joined first, so no new worker can appear while this waits for the map to
// empty. A repeated call, such as the destructor's after an explicit Shutdown, returns at once.
void DownloadQueue::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return;
    shutDown_ = true;
    for (auto& [id, worker] : workers_) worker->stop.request_stop();
  }
  wake_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();
  // The workers finish by themselves once stopped; each hands itself to ended_.
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return workers_.empty(); });
  std::vector<std::unique_ptr<Worker>> ended;
  ended.swap(ended_);
  lock.unlock();
  ended.clear();
}

}  // namespace bv
