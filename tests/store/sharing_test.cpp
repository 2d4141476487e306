#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"
#include "store_fixture.h"

namespace bv::test {
namespace {

using SharingTest = StoreTest;

// Positions 0..n-1 without a gap or a twin, and the number of rows.
void ExpectWholeList(Store& store, std::size_t rows) {
  Result<std::vector<ListItem>> items = store.LoadList();
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), rows);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < items->size(); ++i) {
    EXPECT_EQ((*items)[i].position, static_cast<int>(i));
    ids.insert((*items)[i].bvid);
  }
  EXPECT_EQ(ids.size(), rows);  // nothing lost, nothing twice
}

// Adds one row at a time, then moves and updates, as a busy face would.
bool Churn(Store& store, const std::string& prefix, int rows) {
  for (int i = 0; i < rows; ++i) {
    Result<std::vector<ListItem>> added = store.Add({Video(prefix + std::to_string(i))});
    if (!added) return false;
    const std::int64_t id = added->front().id;
    if (!store.Update(id, {.state = ItemState::Fetching, .percent = i}) || !store.Move(id, i % 3) ||
        !store.Update(id, {.state = ItemState::Done})) {
      return false;
    }
  }
  return true;
}

TEST_F(SharingTest, TwoStoresOnOneFileSeeEachOthersWrites) {
  auto window = OpenStore(DbPath());
  auto command = OpenStore(DbPath());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(command, nullptr);
  Result<std::vector<ListItem>> added = window->Add({Video("A"), Video("B")});
  ASSERT_TRUE(added);
  EXPECT_EQ(Order(*command), "AB");
  ASSERT_TRUE(command->Update(added->front().id, {.state = ItemState::Stopped}));
  EXPECT_EQ(window->Get(added->front().id)->state, ItemState::Stopped);
  const std::string path = folder_.path() + "/saved.mp4";
  WriteBytes(path, "mp4");
  HistoryEntry entry;
  entry.itemKey = "video:BVA:p1";
  entry.quality = 80;
  entry.outputPath = path;
  ASSERT_TRUE(command->Record(entry));
  EXPECT_TRUE(*window->IsSaved("video:BVA:p1", 80));
}

TEST_F(SharingTest, ThreadsShareOneStore) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  std::vector<char> fine(4, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] { fine[t] = Churn(*store, "t" + std::to_string(t) + "-", 25); });
    }
  }
  for (const char ok : fine) EXPECT_TRUE(ok);
  ExpectWholeList(*store, 100);
}

TEST_F(SharingTest, StoresOfTheirOwnWriteAtOnce) {
  std::vector<char> fine(3, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        auto store = Store::Open(DbPath());
        fine[t] = store && Churn(**store, "s" + std::to_string(t) + "-", 30);
      });
    }
  }
  for (const char ok : fine) EXPECT_TRUE(ok);
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ExpectWholeList(*store, 90);
}

// No store is open at a fork: SQLite's state of a connection must not reach a child.
TEST_F(SharingTest, TwoProcessesWriteAtOnce) {
  ASSERT_NE(OpenStore(DbPath()), nullptr);  // the layout is made, and the store closed
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = Store::Open(DbPath());
    ::_exit(store && Churn(**store, "child-", 40) ? 0 : 1);
  }
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(Churn(*store, "parent-", 40));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectWholeList(*store, 80);
}

// A process that claims the first waiting row, says whether it did, and ends as a
// crash would (no store closed) once it is let go or its parent goes away.
class ClaimingProcess {
 public:
  explicit ClaimingProcess(const Text& path) {
    int claimed[2];
    int release[2];
    if (::pipe(claimed) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(claimed[0]);
      ::close(release[1]);
      auto store = Store::Open(path);
      const bool took = store && (*store)->ClaimNextWaiting().value_or(std::nullopt).has_value();
      char byte = took ? 'y' : 'n';
      (void)!::write(claimed[1], &byte, 1);
      (void)!::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(claimed[1]);
    ::close(release[0]);
    claimed_ = claimed[0];
    release_ = release[1];
  }
  ~ClaimingProcess() { End(); }

  // 'y' once the row is claimed, 'n' when the claim failed.
  char Answer() {
    char byte = 0;
    return ::read(claimed_, &byte, 1) == 1 ? byte : 0;
  }
  void End() {
    if (pid_ <= 0) return;
    ::close(release_);
    ::close(claimed_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = -1;
  int claimed_ = -1;
  int release_ = -1;
};

// A window that claimed a row and still runs keeps it; once that process is gone,
// the next start puts the row back.
TEST_F(SharingTest, RecoveryLeavesALivingProcessItsRowsAndTakesBackADeadOnes) {
  {
    auto store = OpenStore(DbPath());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Add({Video("A"), Video("B")}));
  }  // closed before the fork: a child must not share a connection's state
  ClaimingProcess other(DbPath());
  ASSERT_EQ(other.Answer(), 'y');

  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  Result<std::vector<std::int64_t>> whileAlive = store->Recover();
  ASSERT_TRUE(whileAlive);
  EXPECT_TRUE(whileAlive->empty());
  EXPECT_EQ(store->LoadList()->front().state, ItemState::Fetching);

  other.End();
  Result<std::vector<std::int64_t>> afterwards = store->Recover();
  ASSERT_TRUE(afterwards);
  EXPECT_EQ(afterwards->size(), 1u);
  EXPECT_EQ(Order(*store), "AB");
  EXPECT_EQ(store->LoadList()->front().state, ItemState::Waiting);
}

}  // namespace
}  // namespace bv::test
