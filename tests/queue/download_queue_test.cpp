// The download list at work: rows run as real jobs against the fake site and
// content server, a few at once; a failed row is tried again, a row is removed,
// and a list left by a closed program comes back and goes on.
#include "queue/download_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "download_fixture.h"
#include "net/code_pages.h"
#include "queue/queue_items.h"
#include "store/item_key.h"
#include "store/store.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// Keeps what the queue reports so that a test can look back at states too brief to catch by
// polling. The mutex guards both containers, since reports can arrive while the test thread reads.
class RecordingListener final : public QueueListener {
 public:
  void RowChanged(const QueueRow& row) override {
    std::lock_guard lock(mutex_);
    states_[row.item.id].push_back(row.item.state);
  }
  void ListChanged() override {}
  void QueueIdle(int done, int failed) override {
    std::lock_guard lock(mutex_);
    idle_.push_back({done, failed});
  }
  // Returns a copy made under the lock, so the caller can walk it while further changes are
  // recorded. An id never reported gives an empty list.
  std::vector<ItemState> StatesOf(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return states_[id];
  }
  std::vector<std::pair<int, int>> Idle() {
    std::lock_guard lock(mutex_);
    return idle_;
  }

 private:
  std::mutex mutex_;
  std::map<std::int64_t, std::vector<ItemState>> states_;
  std::vector<std::pair<int, int>> idle_;
};

// Gives each test a store on disk, a queue on top of it and two videos the fake site knows.
// "1queueC" is left out here, so a row for it fails until a test adds the video.
class DownloadQueueTest : public DownloadTest {
 protected:
  DownloadQueueTest() {
    state.settings.requestIntervalMs = 0;
    for (const char* id : {"1queueA", "1queueB"}) AddVideo(id);
    dbPath = Utf8ToAnsi((programDir / "data" / "bvsave.db").string());
    OpenQueue();
  }
  // Lets go of stalled requests first, then ends the queue while the store, the listener and the
  // settings it was built on still exist.
  ~DownloadQueueTest() override {
    content.ReleaseStalls();
    queue.reset();
  }

  // Puts a video with quality 80 on the fake site. The id is given without "BV", which Row adds on
  // its side, and each video gets its own cid: 7000, 7001 and so on.
  void AddVideo(const std::string& id) {
    VideoItem item;
    item.id = id;
    item.cid = std::to_string(7000 + nextCid_++);
    item.title = "title " + id;
    item.playInfoByQuality = {{80, DashPlayInfo(80)}};
    site.AddVideo(item);
  }

  // Closes what is open and opens the same database file again, which is how a test plays a
  // program restart. The queue goes before the store it works on. If the store does not open, the
  // helper returns with both pointers empty. The queue is not started; tests call Start
  // themselves.
  void OpenQueue(int concurrency = 2) {
    queue.reset();
    store.reset();
    auto opened = Store::Open(dbPath);
    ASSERT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
    queue = std::make_unique<DownloadQueue>(
        *store, [this] { return state.SettingsSnapshot(); }, listener, concurrency);
  }

  ListItem Row(const std::string& input) {
    ListItem item;
    item.input = "BV" + input;
    item.kind = ItemKind::Video;
    item.bvid = "BV" + input;
    item.title = input;
    item.quality = 80;
    return item;
  }

  // Returns the row ids in the order the store gives the rows back; the tests rely on ids[i]
  // belonging to inputs[i].
  std::vector<std::int64_t> AddRows(const std::vector<std::string>& inputs) {
    std::vector<ListItem> items;
    for (const std::string& input : inputs) items.push_back(Row(input));
    auto added = queue->Add(items);
    EXPECT_TRUE(added);
    std::vector<std::int64_t> ids;
    for (const ListItem& item : *added) ids.push_back(item.id);
    return ids;
  }

  // Reads the row from the store and not from the queue, so the checks see what would outlast the
  // program. A failed read marks the test failed and yields a default row.
  ListItem Stored(std::int64_t id) {
    auto item = store->Get(id);
    EXPECT_TRUE(item) << item.error().message;
    return item ? *item : ListItem{};
  }

  // Polls the store every 20 ms and returns false at the timeout. It suits states that last, such
  // as Done or Failed; a passing one can come and go between two polls, so those are looked up in
  // the listener's record.
  bool WaitForState(std::int64_t id, ItemState wanted, std::chrono::seconds timeout = 60s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Stored(id).state == wanted) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  int nextCid_ = 0;
  Text dbPath;
  RecordingListener listener;
  std::unique_ptr<Store> store;
  std::unique_ptr<DownloadQueue> queue;
};

// Three rows share two slots. The stalls freeze the first two in mid-download, so the states of
// all three can be checked without a race.
TEST_F(DownloadQueueTest, RunsTwoAtOnceFailsOneTriesItAgainAndRemovesOne) {
  // Both jobs hang on their first video request until released.
  content.InjectFault(kHevcPath, {FaultKind::Stall, std::nullopt, 2});
  const auto ids = AddRows({"1queueA", "1queueB", "1queueC"});
  queue->Start();
  // Both slots are known to be taken only once two requests hang; checking sooner could find a job
  // not yet started.
  ASSERT_TRUE(content.WaitForStall(20s, 2));
  EXPECT_EQ(queue->Running(), 2);
  EXPECT_EQ(Stored(ids[0]).state, ItemState::Fetching);
  EXPECT_EQ(Stored(ids[1]).state, ItemState::Fetching);
  EXPECT_EQ(Stored(ids[2]).state, ItemState::Waiting);
  content.ReleaseStalls();

  ASSERT_TRUE(WaitForState(ids[0], ItemState::Done));
  ASSERT_TRUE(WaitForState(ids[1], ItemState::Done));
  // The third is not on the site: its lookup fails and says why.
  ASSERT_TRUE(WaitForState(ids[2], ItemState::Failed));
  EXPECT_FALSE(Stored(ids[2]).message.empty());
  for (int i : {0, 1}) {
    const ListItem done = Stored(ids[i]);
    EXPECT_EQ(done.percent, 100);
    EXPECT_TRUE(std::filesystem::exists(AnsiToUtf8(done.outputPath))) << done.outputPath;
    EXPECT_EQ(store->IsSaved(MakeItemKey(done), 80).value_or(false), true);
    // Merging is short, so it is looked for in the recorded states; the store by now shows only
    // Done.
    const auto states = listener.StatesOf(ids[i]);
    EXPECT_NE(std::find(states.begin(), states.end(), ItemState::Merging), states.end());
  }
  // The last row can be Done or Failed in the store before QueueIdle is called, so this waits for
  // the call up to 200 * 20 ms = 4 s.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200 && listener.Idle().empty(); ++i) std::this_thread::sleep_for(20ms);
    return !listener.Idle().empty();
  }());
  // Two done, one failed. The first report is the one meant, since the retry below can lead to
  // another.
  EXPECT_EQ(listener.Idle().front(), std::make_pair(2, 1));

  // Only a failed or stopped row is tried again; once the site has it, it is saved.
  EXPECT_FALSE(queue->Retry(ids[0]));
  AddVideo("1queueC");
  // No second Start is needed: the queue that went idle is still running and picks the row up.
  ASSERT_TRUE(queue->Retry(ids[2]));
  ASSERT_TRUE(WaitForState(ids[2], ItemState::Done));

  ASSERT_TRUE(queue->Remove(ids[1]));
  auto rows = queue->Rows();
  ASSERT_TRUE(rows);
  // The removed row leaves no gap, and the other two keep their order.
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].item.id, ids[0]);
  EXPECT_EQ((*rows)[1].item.id, ids[2]);
}

// Stops one row before it has run and one in mid-download, and shows that neither starts again by
// itself.
TEST_F(DownloadQueueTest, StopHoldsARowUntilItIsTriedAgain) {
  content.InjectFault(kHevcPath, {FaultKind::Stall, std::nullopt, 1});
  // With one slot, the second row could start only when the first gives its place up, which is the
  // moment this test is after.
  queue->SetConcurrency(1);
  const auto ids = AddRows({"1queueA", "1queueB"});
  ASSERT_TRUE(queue->Stop(ids[1]));  // still waiting: held back
  queue->Start();
  ASSERT_TRUE(content.WaitForStall(20s));
  ASSERT_TRUE(queue->Stop(ids[0]));  // running: its job ends
  ASSERT_TRUE(WaitForState(ids[0], ItemState::Stopped));
  // Leaves the queue time to start the second row in the freed slot; a check made at once would
  // pass even if it were about to.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Stored(ids[1]).state, ItemState::Stopped);
  EXPECT_EQ(queue->Running(), 0);
  // The single stall was spent on the first row, so this download runs through to the end.
  ASSERT_TRUE(queue->Retry(ids[1]));
  ASSERT_TRUE(WaitForState(ids[1], ItemState::Done));
  EXPECT_EQ(Stored(ids[0]).state, ItemState::Stopped);
}

// Plays a program closed in mid-download: the same database is opened by a second queue, which
// must finish the row from the parts already on disk.
TEST_F(DownloadQueueTest, AClosedProgramsListComesBackAndGoesOnFromItsRanges) {
  // The first program ends once the row's video is in, while its audio hangs.
  content.InjectFault(kAudioPath, {FaultKind::Stall, std::nullopt, 1});
  queue->SetConcurrency(1);
  const auto ids = AddRows({"1queueA"});
  queue->Start();
  ASSERT_TRUE(content.WaitForStall(20s));
  // The stall is still held here, so the job cannot finish before the queue is gone. Releasing it
  // first could leave the row Done with nothing to resume.
  queue.reset();  // the window closes
  store.reset();
  content.ReleaseStalls();
  // Drops the first run's requests, so that the range check at the end sees only what the second
  // run asked for.
  content.ClearRequests();

  OpenQueue(1);
  const ListItem back = Stored(ids[0]);
  // The row was being fetched when the queue went away; after the restart it stands in line again
  // and keeps its progress.
  EXPECT_EQ(back.state, ItemState::Waiting);
  EXPECT_GT(back.percent, 0);
  queue->Start();
  ASSERT_TRUE(WaitForState(ids[0], ItemState::Done))
      << ItemStateName(Stored(ids[0]).state) << ": " << Stored(ids[0]).message;
  // The ranges in place were not fetched again.
  for (const ContentRequest& request : content.RequestsTo(kHevcPath))
    EXPECT_NE(request.range.value_or(""), "bytes=0-1048576");
}

TEST_F(DownloadQueueTest, RowsTheHistoryHoldsAreMarkedSaved) {
  const auto ids = AddRows({"1queueA"});
  queue->Start();
  ASSERT_TRUE(WaitForState(ids[0], ItemState::Done));
  // The same item again, in a list that is not running yet.
  queue.reset();
  // Written straight to the store while no queue is open; the queue opened next finds it there. As
  // Start is not called, the row stays as it is.
  ASSERT_TRUE(store->Add({Row("1queueA")}));
  OpenQueue();
  auto rows = queue->Rows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_FALSE((*rows)[0].savedBefore);  // done here: not "before"
  EXPECT_TRUE((*rows)[1].savedBefore);
  std::filesystem::remove(AnsiToUtf8(Stored(ids[0]).outputPath));
  // Asked again on the same queue: the mark follows the file on disk at the time of the call and
  // not just the history.
  rows = queue->Rows();
  EXPECT_FALSE((*rows)[1].savedBefore);  // the file is gone
}

// The first entry has three parts and gives three rows; the others, with part counts of 0 and 1,
// give one row each, so 3 + 1 + 1 = 5.
TEST(QueueItems, ListEntriesBecomeOneRowPerPart) {
  ListContents contents;
  contents.entries = {{"BV1a", "1", "", "一", 0, 3, "11"},
                      {"", "2", "", "two", 0, 0, ""},
                      {"", "", "99", "ep", 0, 1, ""}};
  const auto items = ListItemsFromContents(contents, {});
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].input, "BV1a p=1");
  EXPECT_EQ(items[2].input, "BV1a p=3");
  EXPECT_EQ(items[2].part, 3);
  // The input uses the first id at hand: the BV id, then the aid as "av2", then the episode as
  // "ep99". The first entry has an aid too, yet its BV id is used. Rows of entries without several
  // parts carry no "p=".
  EXPECT_EQ(items[3].input, "av2");
  EXPECT_EQ(items[4].input, "ep99");
  EXPECT_EQ(items[4].kind, ItemKind::Episode);
  EXPECT_EQ(items[0].quality, 0);  // the best offered when it runs
}

}  // namespace
}  // namespace bv::test
