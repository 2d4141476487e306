/*
 * Checks how the store records finished downloads and when it counts an item as already saved.
 * Entries built by Finished go in through Record and are read back through History, or asked for
 * through IsSaved and FindSaved. The saved answer rests on both the database row and the disk, so
 * those tests first put a file, a folder or nothing at the recorded path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "store/item_key.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_text.h"

namespace bv::test {
namespace {

using HistoryTest = StoreTest;

// Leaving at as 0 hands the choice of time to Record, which then fills in the current one.
HistoryEntry Finished(const Text& key, int quality, const Text& path, StoreTime at = 0) {
  HistoryEntry entry;
  entry.itemKey = key;
  entry.quality = quality;
  entry.codec = "hevc";
  entry.outputPath = path;
  entry.fileSize = 5'000'000'000;  // beyond 32 bits
  entry.finishedAt = at;
  entry.title = Ansi(u8"标题");
  return entry;
}

TEST_F(HistoryTest, EntriesComeBackNewestFirstUpToTheLimit) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  // The times go in as 100, 300, 200, 200, so neither insertion order nor its reverse gives the
  // expected list. By time it is b, then d before c as the later of the tie, then a.
  ASSERT_TRUE(store->Record(Finished("video:BVa:p1", 80, "/a.mp4", 100)));
  ASSERT_TRUE(store->Record(Finished("video:BVb:p1", 80, "/b.mp4", 300)));
  ASSERT_TRUE(store->Record(Finished("video:BVc:p1", 80, "/c.mp4", 200)));
  ASSERT_TRUE(store->Record(Finished("video:BVd:p1", 80, "/d.mp4", 200)));  // a tie: later first
  // Taken before Record, so the time it fills in can be equal or later but not earlier.
  const StoreTime before = std::time(nullptr);
  Result<HistoryEntry> now = store->Record(Finished("episode:ep1", 64, "/e.mp4"));
  ASSERT_TRUE(now);
  EXPECT_GE(now->finishedAt, before);

  const auto keys = [](const std::vector<HistoryEntry>& entries) {
    std::string text;
    // Each key is followed by a space, the last one too, so the expected strings end in a space.
    for (const HistoryEntry& entry : entries) text += entry.itemKey + " ";
    return text;
  };
  Result<std::vector<HistoryEntry>> all = store->History();
  ASSERT_TRUE(all);
  EXPECT_EQ(keys(*all), "episode:ep1 video:BVb:p1 video:BVd:p1 video:BVc:p1 video:BVa:p1 ");
  Result<std::vector<HistoryEntry>> two = store->History(2);
  ASSERT_TRUE(two);
  EXPECT_EQ(keys(*two), "episode:ep1 video:BVb:p1 ");

  // The oldest entry, BVa at 100, which shows that the fields survive the trip and not only the
  // keys.
  const HistoryEntry& last = all->back();
  EXPECT_EQ(last.quality, 80);
  EXPECT_EQ(last.codec, "hevc");
  EXPECT_EQ(last.outputPath, "/a.mp4");
  EXPECT_EQ(last.fileSize, 5'000'000'000);
  EXPECT_EQ(last.finishedAt, 100);
  EXPECT_EQ(last.title, Ansi(u8"标题"));
}

TEST_F(HistoryTest, AnEntryNeedsAnItemKey) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Record(Finished("", 80, "/a.mp4")).error().kind, FailureKind::Usage);
  // The refused entry must leave no row behind.
  EXPECT_TRUE(store->History()->empty());
  // Asking about an empty key is not an error: the call succeeds and answers false.
  EXPECT_FALSE(*store->IsSaved("", 80));
}

struct SavedCase {
  std::string name;
  int recordedQuality = 80;
  int askedQuality = 80;
  bool askOtherItem = false;  // else: asks for another part of the same video
  // Removed writes nothing at all, so the history names a path where no file exists.
  enum { Present, Removed, Folder } file = Present;
  bool saved;
};

void PrintTo(const SavedCase& c, std::ostream* out) {
  *out << c.name;
}

class SavedTest : public StoreTest, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(SavedTest, SavedMeansSameItemSameQualityAndTheFileStillThere) {
  const SavedCase& c = GetParam();
  // A Chinese name: the file is found by the name it was written under.
  const Text path = folder_.path() + Ansi(u8"/视频.mp4");
  // The same name in two forms: path goes into the history and native goes to the system calls.
  // The lookup has to get from the first to the second, or it misses the file wherever their bytes
  // differ.
  const std::string native = folder_.path() + U8(u8"/视频.mp4");
  if (c.file == SavedCase::Present) WriteBytes(native, "mp4");
  if (c.file == SavedCase::Folder) {
    // Something does exist at the path, so a check for bare existence would wrongly answer saved.
    ASSERT_EQ(::mkdir(native.c_str(), 0700), 0);
  }
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  const Text key = MakeItemKey(ItemKind::Video, "BV1xx411c7mD", 2);
  ASSERT_TRUE(store->Record(Finished(key, c.recordedQuality, path)));

  const Text asked = c.askOtherItem ? MakeItemKey(ItemKind::Video, "BV1xx411c7mD", 3) : key;
  Result<bool> saved = store->IsSaved(asked, c.askedQuality);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(*saved, c.saved);
  // Both calls get the same question and must agree; FindSaved also has to hand back the matching
  // entry.
  Result<std::optional<HistoryEntry>> found = store->FindSaved(asked, c.askedQuality);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->has_value(), c.saved);
  if (c.saved) {
    EXPECT_EQ((*found)->outputPath, path);
  }
}

// Each case after the first changes one thing. OtherQuality records 80 and asks for 116 with the
// file present, and still expects false.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedTest,
    ::testing::Values(SavedCase{.name = "SameQualityFilePresent", .saved = true},
                      SavedCase{.name = "OtherQuality", .askedQuality = 116, .saved = false},
                      SavedCase{.name = "OtherPart", .askOtherItem = true, .saved = false},
                      SavedCase{.name = "FileRemoved", .file = SavedCase::Removed, .saved = false},
                      SavedCase{
                          .name = "AFolderInItsPlace", .file = SavedCase::Folder, .saved = false}),
    [](const auto& info) { return info.param.name; });

TEST_F(HistoryTest, AnOlderEntryWhoseFileRemainsStillCounts) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  const std::string kept = folder_.path() + "/kept.mp4";
  WriteBytes(kept, "mp4");
  ASSERT_TRUE(store->Record(Finished("episode:ep7", 80, kept, 100)));
  // The newer entry's file is never written. A lookup that stopped at the newest match would find
  // nothing, so it has to go on to the one from time 100.
  ASSERT_TRUE(store->Record(Finished("episode:ep7", 80, folder_.path() + "/gone.mp4", 200)));
  Result<std::optional<HistoryEntry>> found = store->FindSaved("episode:ep7", 80);
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->outputPath, kept);
}

}  // namespace
}  // namespace bv::test
