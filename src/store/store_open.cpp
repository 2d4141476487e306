#include "store/store_open.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <chrono>
#include <string>
#include <thread>

#include "store/db_failure.h"
#include "store/schema.h"
#include "util/files.h"

namespace bv {
namespace {

// The first problem SQLite's quick check finds, or empty when the file is sound.
// It reads every page, so a truncated file or a damaged page shows here, at start,
// rather than in the middle of a later write.
std::string FirstDamage(SQLite::Database& db) {
  const std::string verdict = db.execAndGet("PRAGMA quick_check(1)").getString();
  return verdict == "ok" ? std::string() : verdict;
}

bool HasTables(SQLite::Database& db) {
  return db.execAndGet("SELECT count(*) FROM sqlite_master").getInt() > 0;
}

Result<void> CheckFile(SQLite::Database& db, const Text& path) {
  // One snapshot for every read below: another store making the layout in a fresh
  // file commits its tables, id and version at once, and reads on either side of
  // that commit would see tables without our id and take the file for another
  // program's, moving the other store's rows aside. Read only: never committed.
  SQLite::Transaction snapshot(db, SQLite::TransactionBehavior::DEFERRED);
  if (const std::string damage = FirstDamage(db); !damage.empty()) {
    return Fail(FailureKind::Damaged, "database: " + damage, path);
  }
  const int applicationId = db.execAndGet("PRAGMA application_id").getInt();
  const int version = FileSchemaVersion(db);
  const bool ours = applicationId == kStoreApplicationId;
  const bool empty = applicationId == 0 && version == 0 && !HasTables(db);
  if (!ours && !empty) {
    return Fail(FailureKind::Damaged, "database: the file belongs to another program", path);
  }
  if (version > CurrentSchemaVersion()) {
    return Fail(FailureKind::Usage,
                "database: written by a newer version of bvsave (layout " +
                    std::to_string(version) + "; this version knows up to " +
                    std::to_string(CurrentSchemaVersion()) + "); it is left as it is",
                path);
  }
  return {};
}

Result<std::unique_ptr<SQLite::Database>> OpenOnce(const Text& path) {
  return Guarded(path, [&]() -> Result<std::unique_ptr<SQLite::Database>> {
    auto db = std::make_unique<SQLite::Database>(
        NativePath(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOFOLLOW,
        kStoreBusyTimeoutMs);
    // Checked before anything is written, so a newer program's file stays as it was.
    if (Result<void> checked = CheckFile(*db, path); !checked) return Fail(checked.error());
    // The log lets a reader (bvsave-cli) and a writer (the window) work at once;
    // NORMAL syncs at checkpoints only, which keeps the file whole after a crash.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    ApplyMigrations(*db, StoreMigrations());
    return db;
  });
}

}  // namespace

Result<std::unique_ptr<SQLite::Database>> OpenStoreDatabase(const Text& path) {
  // Where waiting could deadlock (two stores making the layout of a fresh file at
  // the same moment), SQLite answers "locked" at once instead of waiting. Closing
  // and opening again lets the other store finish first.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStoreBusyTimeoutMs);
  for (;;) {
    Result<std::unique_ptr<SQLite::Database>> db = OpenOnce(path);
    if (db || db.error().kind != FailureKind::Busy || std::chrono::steady_clock::now() >= deadline)
      return db;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace bv
