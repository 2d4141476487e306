#include "store/store_open.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>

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

}  // namespace

Result<std::unique_ptr<SQLite::Database>> OpenStoreDatabase(const Text& path) {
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

}  // namespace bv
