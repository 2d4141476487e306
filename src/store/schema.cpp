#include "store/schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <string>

namespace bv {
namespace {

// Ids of the site are TEXT: they can exceed 2^53, which a REAL would round.
// Times are whole seconds since 1970 (UTC). Names of kinds and states are the
// stable texts of store_types.cpp.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE list_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  position INTEGER NOT NULL,
  input TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL CHECK (kind IN ('video', 'episode')),
  bvid TEXT NOT NULL DEFAULT '',
  aid TEXT NOT NULL DEFAULT '',
  cid TEXT NOT NULL DEFAULT '',
  ep_id TEXT NOT NULL DEFAULT '',
  part INTEGER NOT NULL DEFAULT 1,
  title TEXT NOT NULL DEFAULT '',
  part_label TEXT NOT NULL DEFAULT '',
  quality INTEGER NOT NULL DEFAULT 0,
  quality_text TEXT NOT NULL DEFAULT '',
  codec_order TEXT NOT NULL DEFAULT '',
  options TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL
    CHECK (state IN ('waiting', 'fetching', 'merging', 'done', 'failed', 'stopped')),
  percent INTEGER NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  output_path TEXT NOT NULL DEFAULT '',
  runner TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX list_items_by_position ON list_items (position);
CREATE TABLE history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_key TEXT NOT NULL,
  quality INTEGER NOT NULL,
  codec TEXT NOT NULL DEFAULT '',
  output_path TEXT NOT NULL,
  file_size INTEGER NOT NULL DEFAULT 0,
  finished_at INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT ''
);
CREATE INDEX history_by_item ON history (item_key, quality);
CREATE INDEX history_by_time ON history (finished_at, id);
)sql";

constexpr std::array<Migration, 1> kMigrations{{
    {1, kVersion1},
}};

}  // namespace

std::span<const Migration> StoreMigrations() {
  return kMigrations;
}

int CurrentSchemaVersion() {
  return kMigrations.back().version;
}

int FileSchemaVersion(SQLite::Database& db) {
  return db.execAndGet("PRAGMA user_version").getInt();
}

void ApplyMigrations(SQLite::Database& db, std::span<const Migration> migrations) {
  for (const Migration& migration : migrations) {
    if (FileSchemaVersion(db) >= migration.version) continue;
    // IMMEDIATE takes the write lock first, so the version read below cannot
    // change before the commit.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    if (FileSchemaVersion(db) >= migration.version) continue;
    db.exec(migration.sql);
    db.exec("PRAGMA application_id = " + std::to_string(kStoreApplicationId));
    db.exec("PRAGMA user_version = " + std::to_string(migration.version));
    transaction.commit();
  }
}

}  // namespace bv
