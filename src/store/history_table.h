#pragma once
// The history of finished items. Each function throws SQLite::Exception; the store
// serialises the calls of its threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/store_types.h"

namespace SQLite {
class Database;
}

namespace bv {

// Adds the entry (finishedAt 0 means `now`) and returns it as stored.
HistoryEntry RecordEntry(SQLite::Database& db, HistoryEntry entry, StoreTime now);

// Newest first; at most `limit` entries, all of them for 0.
std::vector<HistoryEntry> ListEntries(SQLite::Database& db, std::size_t limit);

// The newest entry of the item in that quality whose file is still a regular file
// on disk; nullopt when there is none.
std::optional<HistoryEntry> FindSavedEntry(SQLite::Database& db, const Text& itemKey, int quality);

}  // namespace bv
