#pragma once
// The database's layout and how a file of an older layout is brought up to date.
//
// The file's version is SQLite's user_version: 0 for a new file, then the version
// of the last migration applied. A new layout is one more entry at the end of the
// list, never a change to an entry that has shipped. Everything here throws
// SQLite::Exception; the store turns that into a Failure.

#include <cstdint>
#include <span>

namespace SQLite {
class Database;
}

namespace bv {

struct Migration {
  int version;      // the file's version once applied: 1, 2, … in order
  const char* sql;  // the statements that bring a file of version - 1 to it
};

// The program's migrations, in order; the last one's version is the program's.
std::span<const Migration> StoreMigrations();
int CurrentSchemaVersion();

// Marks the file as this program's (SQLite's application_id), so a database of
// another program at the same path is told from ours.
inline constexpr std::int32_t kStoreApplicationId = 0x62767376;  // "bvsv"

int FileSchemaVersion(SQLite::Database& db);

// Applies each migration above the file's version in a transaction of its own,
// which also sets the version; another process that migrated meanwhile is noticed
// inside the transaction, so no step runs twice. A step that fails leaves the file
// at the version before it.
void ApplyMigrations(SQLite::Database& db, std::span<const Migration> migrations);

}  // namespace bv
