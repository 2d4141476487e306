/*
 * Checks what opening the store does when the file at its path cannot be used as its database.
 * Each Damage writes one kind of bad file; the parameterised test then opens the store, follows
 * the old bytes to their new name and checks the note and the fresh database. Separate tests cover
 * a leftover log, two files set aside in a row, and a locked file, which must be reported as busy
 * and left alone. The damage has to be written before the store opens, because opening is when the
 * file is judged. A last table fixes which SQLite codes count as damage.
 */
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "store/db_failure.h"
#include "store/store.h"
#include "store_fixture.h"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

// A database of this program with enough rows to fill many pages.
void WriteRealDatabase(const std::string& path) {
  // The store is local, so it is closed on return, before a caller cuts or overwrites the file.
  auto store = Store::Open(path);
  ASSERT_TRUE(store);
  std::vector<ListItem> items;
  // 300 strings of 200 characters make 60,000 bytes of text, which clears the 40,000 that
  // DamagedPages insists on.
  for (int i = 0; i < 300; ++i)
    items.push_back(Video("BV" + std::to_string(i), std::string(200, 'x')));
  ASSERT_TRUE((*store)->Add(std::move(items)));
}

struct Damage {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  std::function<void(const std::string& path)> make;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.name;
}

void Garbage(const std::string& path) {
  std::string bytes;
  // 40 characters 500 times give 20,000 bytes, far more than SQLite's 100-byte header, so the
  // header is complete but wrong.
  for (int i = 0; i < 500; ++i) bytes += "this is not a database, only some text. ";
  WriteBytes(path, bytes);
}

void AFewBytes(const std::string& path) {
  // Six bytes that agree with the start of a real header but end long before it does. The file
  // must not be empty, as SQLite takes an empty file for a new database.
  WriteBytes(path, "SQLite");
}

void Truncated(const std::string& path) {
  WriteRealDatabase(path);
  // The first page and its valid header survive; the pages of the second half are missing.
  fs::resize_file(path, fs::file_size(path) / 2);
}

// Pages in the middle overwritten: the header still says "SQLite format 3".
void DamagedPages(const std::string& path) {
  WriteRealDatabase(path);
  std::string bytes = ReadBytes(path);
  // The loop below writes up to index 28,671 without a bounds check, so a smaller file has to stop
  // here.
  ASSERT_GT(bytes.size(), 40'000u);
  // Overwrites 16,384 bytes and leaves the first 12,288, header included, as they were. The mask
  // changes only the low six bits of 0xA5, so the values run from 0x80 to 0xBF and no byte is
  // zero.
  for (std::size_t i = 12'288; i < 28'672; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3f));
  WriteBytes(path, bytes);
}

// Another program's database where ours would be: set aside, not written into.
void ForeignTables(const std::string& path) {
  // A sound SQLite file, so nothing fails at the file level; only its contents show that it is not
  // the store's.
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me');");
}

void ForeignApplication(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("PRAGMA application_id = 1234; PRAGMA user_version = 1;");
  // The store has a table of this name too, so a matching table name must not be enough to accept
  // the file.
  db.exec("CREATE TABLE list_items (x TEXT);");
}

class DamagedTest : public StoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedTest, IsSetAsideWithANoteAndAFreshFileTakesItsPlace) {
  fs::create_directories(folder_.path() + "/data");
  GetParam().make(DbPath());
  // A failed ASSERT inside make returns only from that function, so the test has to stop itself
  // here.
  if (HasFatalFailure()) return;
  // Read before opening, since opening moves the file away from this path.
  const std::string damaged = ReadBytes(DbPath());

  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetAside());
  const SetAsideNote& note = *store->SetAside();
  EXPECT_EQ(note.path, DbPath());
  // rfind with position 0 can match only at the start, so 0 means that movedTo begins with this
  // prefix.
  EXPECT_EQ(note.movedTo.rfind(DbPath() + ".damaged-", 0), 0u) << note.movedTo;
  EXPECT_FALSE(note.reason.empty());
  EXPECT_EQ(ReadBytes(note.movedTo), damaged);  // kept for whoever wants to look
  const Text told = DescribeSetAside(note);
  EXPECT_NE(told.find(note.movedTo), std::string::npos) << told;
  EXPECT_NE(told.find(note.reason), std::string::npos) << told;

  EXPECT_EQ(Order(*store), "");
  ASSERT_TRUE(store->Add({Video("A")}));
  EXPECT_EQ(Order(*store), "A");
  EXPECT_EQ(Mode(DbPath()), 0600);
  // Closes the fresh database first, so the next open reads what was really left on disk.
  store.reset();
  auto again = OpenStore(DbPath());  // the fresh file is sound: nothing more is set aside
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->SetAside());
  EXPECT_EQ(Order(*again), "A");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTest,
                         ::testing::Values(Damage{"Garbage", Garbage},
                                           Damage{"AFewBytes", AFewBytes},
                                           Damage{"Truncated", Truncated},
                                           Damage{"DamagedPages", DamagedPages},
                                           Damage{"ForeignTables", ForeignTables},
                                           Damage{"ForeignApplication", ForeignApplication}),
                         [](const auto& info) { return info.param.name; });

using DamagedFileTest = StoreTest;

// The log of a damaged file is not replayed into the fresh one. (SQLite itself
// drops a log it cannot use when the failed connection closes; one that remains is
// moved aside with the file.)
TEST_F(DamagedFileTest, ItsLogDoesNotFollowIntoTheFreshFile) {
  fs::create_directories(folder_.path() + "/data");
  Garbage(DbPath());
  WriteBytes(DbPath() + "-wal", "a log of the damaged file");
  WriteBytes(DbPath() + "-shm", "its index");
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetAside());
  ASSERT_TRUE(store->Add({Video("A")}));
  EXPECT_EQ(Order(*store), "A");
  // A file of this name may now be the fresh database's own log, so the test looks for the old
  // text and not for absence.
  EXPECT_EQ(ReadBytes(DbPath() + "-wal").find("a log of the damaged file"), std::string::npos);
  const std::string aside = store->SetAside()->movedTo + "-wal";
  if (fs::exists(aside)) {
    EXPECT_EQ(ReadBytes(aside), "a log of the damaged file");
  }
}

TEST_F(DamagedFileTest, ASecondDamagedFileInTheSameSecondGetsItsOwnName) {
  fs::create_directories(folder_.path() + "/data");
  Garbage(DbPath());
  const std::string garbage = ReadBytes(DbPath());
  Text firstAside;
  {
    auto first = OpenStore(DbPath());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->SetAside());
    // Copied out because the store that holds the note is gone after this block.
    firstAside = first->SetAside()->movedTo;
  }
  // Overwrites the fresh database that the first open put in place, so the second open finds
  // damage at the same path.
  AFewBytes(DbPath());
  auto second = OpenStore(DbPath());
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->SetAside());
  EXPECT_NE(second->SetAside()->movedTo, firstAside);
  EXPECT_EQ(ReadBytes(second->SetAside()->movedTo), "SQLite");
  // Different names alone would not prove that the first file kept its contents through the second
  // move.
  EXPECT_EQ(ReadBytes(firstAside), garbage);
}

// A file another connection holds locked is busy, not damaged: it stays where it is.
TEST_F(DamagedFileTest, ALockedFileIsBusyAndStaysInPlace) {
  {
    auto store = OpenStore(DbPath());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Add({Video("A")}));
  }
  SQLite::Database holder(DbPath(), SQLite::OPEN_READWRITE);
  // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read; exclusive locking mode
  // keeps them out as well.
  holder.exec("PRAGMA locking_mode = EXCLUSIVE");
  holder.exec("BEGIN EXCLUSIVE");
  holder.exec("UPDATE list_items SET title = 'held'");

  // Calls Store::Open directly because the test needs the error and its kind.
  Result<std::unique_ptr<Store>> store = Store::Open(DbPath());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, FailureKind::Busy) << store.error().message;
  for (const auto& entry : fs::directory_iterator(folder_.path() + "/data")) {
    EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos);
  }
  holder.exec("ROLLBACK");
}

struct CodeCase {
  int code;
  FailureKind kind;
};

TEST(DatabaseFailureKind, OnlyDamageIsDamaged) {
  // Extended codes carry the primary code in their low byte: 5 | (1 << 8) is 261, and 261 & 0xff
  // is 5 again, so it must count as Busy. The negative code is no SQLite result and falls to
  // Internal.
  const CodeCase cases[] = {
      {5, FailureKind::Busy},             // SQLITE_BUSY
      {6, FailureKind::Busy},             // SQLITE_LOCKED
      {5 | (1 << 8), FailureKind::Busy},  // SQLITE_BUSY_RECOVERY
      {11, FailureKind::Damaged},         // SQLITE_CORRUPT
      {26, FailureKind::Damaged},         // SQLITE_NOTADB
      {10, FailureKind::Disk},            // SQLITE_IOERR
      {13, FailureKind::Disk},            // SQLITE_FULL
      {14, FailureKind::Disk},            // SQLITE_CANTOPEN
      {8, FailureKind::Disk},             // SQLITE_READONLY
      {1, FailureKind::Internal},         // SQLITE_ERROR
      {-1, FailureKind::Internal},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(DatabaseFailureKind(c.code), c.kind) << c.code;
}

}  // namespace
}  // namespace bv::test
