#pragma once
// The download list's table. Each function is one transaction (writes take the
// write lock at once, so two processes never deadlock on an upgrade) and throws
// SQLite::Exception; the store serialises the calls of its threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "store/store_types.h"

namespace SQLite {
class Database;
}

namespace bv {

// Appends the items in their order. The store gives each its id, position and
// times; a running state is added as Waiting, since no runner has claimed it yet.
// Returns the items as stored.
std::vector<ListItem> AddItems(SQLite::Database& db, std::vector<ListItem> items, StoreTime now);

std::vector<ListItem> LoadItems(SQLite::Database& db);
std::optional<ListItem> LoadItem(SQLite::Database& db, std::int64_t id);

// Writes the change's fields; a change into a running state records `runner`, a
// change out of one forgets it. False when there is no such row.
bool ChangeItem(SQLite::Database& db, std::int64_t id, const ItemChange& change,
                std::string_view runner, StoreTime now);

// Both keep the positions 0, 1, 2 … in list order. False when there is no such row.
bool RemoveItem(SQLite::Database& db, std::int64_t id);
// `index` is the row's new place, clamped to the list.
bool MoveItem(SQLite::Database& db, std::int64_t id, int index);

// The first waiting row in list order, now Fetching for `runner`; nullopt when no
// row waits.
std::optional<ListItem> ClaimNextWaiting(SQLite::Database& db, std::string_view runner,
                                         StoreTime now);

// Rows in a running state whose runner is not alive go back to Waiting, keeping
// their percent. Returns their ids.
std::vector<std::int64_t> RecoverItems(SQLite::Database& db,
                                       const std::function<bool(std::string_view)>& runnerAlive,
                                       StoreTime now);

}  // namespace bv
