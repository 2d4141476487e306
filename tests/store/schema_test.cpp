/*
 * Checks how a store file gets its table layout and what happens when that cannot be done. The
 * layout is built by numbered migrations, and the file records the last one applied in SQLite's
 * user_version. Most of the work is done through Store, after which a plain connection inspects
 * the file; one test calls ApplyMigrations directly with small steps of its own. It also covers a
 * file whose version is higher than the program knows.
 */
#include "store/schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/store.h"
#include "store_fixture.h"

namespace bv::test {
namespace {

using SchemaTest = StoreTest;

// Without flags SQLiteCpp opens a file read-only, so a missing file throws here instead of being
// created empty.
int UserVersion(const std::string& path) {
  SQLite::Database db(path);
  return db.execAndGet("PRAGMA user_version").getInt();
}

// Finds files set aside as damaged by the mark in their names. The folder has to exist, or the
// iterator throws.
std::vector<std::string> DamagedBeside(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(Migrations, AreNumberedOneByOneFromOne) {
  int expected = 1;
  // The counter ends one past the last version: with versions 1, 2 and 3 it ends at 4, and the
  // current version must be 3.
  for (const Migration& migration : StoreMigrations()) EXPECT_EQ(migration.version, expected++);
  EXPECT_EQ(CurrentSchemaVersion(), expected - 1);
}

struct StartingFile {
  std::string name;
  bool exists;
};

void PrintTo(const StartingFile& c, std::ostream* out) {
  *out << c.name;
}

class FreshFileTest : public StoreTest, public ::testing::WithParamInterface<StartingFile> {};

TEST_P(FreshFileTest, IsBroughtToTheCurrentLayout) {
  // The Missing case leaves out the folder too, so the store has to make both. For the Empty case
  // the test makes the folder, because WriteBytes creates none.
  if (GetParam().exists) {
    std::filesystem::create_directories(folder_.path() + "/data");
    WriteBytes(DbPath(), "");
  }
  {
    auto store = OpenStore(DbPath());
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->SetAside());  // an empty file is not a damaged one
    ASSERT_TRUE(store->Add({Video("A")}));
    HistoryEntry entry;
    entry.itemKey = "episode:ep1";
    entry.outputPath = "/x.mp4";
    ASSERT_TRUE(store->Record(entry));
  }
  SQLite::Database db(DbPath());
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), CurrentSchemaVersion());
  EXPECT_EQ(db.execAndGet("PRAGMA application_id").getInt(), kStoreApplicationId);
  // WAL mode is recorded in the file itself, so this new connection sees what the store chose.
  EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM list_items").getInt(), 1);
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM history").getInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, FreshFileTest,
                         ::testing::Values(StartingFile{.name = "Missing", .exists = false},
                                           StartingFile{.name = "Empty", .exists = true}),
                         [](const auto& info) { return info.param.name; });

// The mechanism, on steps of the test's own: each a transaction, in order.
TEST_F(SchemaTest, AFailingStepLeavesTheFileAtTheVersionBeforeIt) {
  const std::string path = folder_.path() + "/steps.db";
  const Migration one{1, "CREATE TABLE first (a TEXT);"};
  // The first statement works and the second fails, so there is a finished change that the
  // rollback has to undo.
  const Migration brokenTwo{2, "CREATE TABLE second (b TEXT); INSERT INTO missing VALUES (1);"};
  const Migration two{2, "CREATE TABLE second (b TEXT);"};
  const Migration three{3, "ALTER TABLE second ADD COLUMN c INTEGER NOT NULL DEFAULT 7;"};
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    const std::vector<Migration> broken{one, brokenTwo, three};
    EXPECT_THROW(ApplyMigrations(db, broken), SQLite::Exception);
    // Step 1 was committed on its own before step 2 began, so the failure of step 2 does not take
    // it back, and step 3 was not tried.
    EXPECT_EQ(FileSchemaVersion(db), 1);
    EXPECT_TRUE(db.tableExists("first"));
    EXPECT_FALSE(db.tableExists("second"));  // the failed step left nothing behind

    // Step 1 has been applied: run again, it would fail ("table first already exists").
    const std::vector<Migration> fixed{one, two, three};
    ApplyMigrations(db, fixed);
    EXPECT_EQ(FileSchemaVersion(db), 3);
    // Only b is given. The 7 read from c is the default that step 3 added, which shows that the
    // step really ran and did not just raise the number.
    db.exec("INSERT INTO second (b) VALUES ('x')");
    EXPECT_EQ(db.execAndGet("SELECT c FROM second").getInt(), 7);
    ApplyMigrations(db, fixed);  // nothing left to do
    EXPECT_EQ(FileSchemaVersion(db), 3);
  }
}

TEST_F(SchemaTest, AFileOfANewerVersionIsRefusedAndLeftAsItIs) {
  {
    auto store = OpenStore(DbPath());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Add({Video("A")}));
  }
  {
    SQLite::Database db(DbPath(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA user_version = " + std::to_string(CurrentSchemaVersion() + 1));
    db.exec("CREATE TABLE from_the_future (x TEXT)");
  }
  // Read once both connections are closed. Closing the last one moves the changes from SQLite's
  // log into the main file, so these bytes hold the raised version and the extra table.
  const std::string before = ReadBytes(DbPath());

  Result<std::unique_ptr<Store>> store = Store::Open(DbPath());
  ASSERT_FALSE(store);
  // A newer file is reported as Usage, not as damage, so it must not be set aside under another
  // name or replaced by an empty one.
  EXPECT_EQ(store.error().kind, FailureKind::Usage);
  EXPECT_NE(store.error().message.find("newer version"), std::string::npos)
      << store.error().message;
  EXPECT_EQ(store.error().path, DbPath());

  EXPECT_EQ(ReadBytes(DbPath()), before);
  EXPECT_TRUE(DamagedBeside(folder_.path() + "/data").empty());
  EXPECT_EQ(UserVersion(DbPath()), CurrentSchemaVersion() + 1);
}

}  // namespace
}  // namespace bv::test
