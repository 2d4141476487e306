/*
 * Reads and writes the rows of the download list, whose order is held in the position column.
 * ReadItem and InsertItem translate between a row and a ListItem, while ChangeItem is the one
 * place that updates state and runner together. The functions that need several statements open an
 * IMMEDIATE transaction and commit at the end; leaving earlier, by a return or an exception, rolls
 * back. ClaimNextWaiting and RecoverItems call ChangeItem inside their own transaction, so it must
 * not open one itself.
 */
#include "store/list_table.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "store/stored_text.h"

namespace bv {
namespace {

using SQLite::TransactionBehavior;

// ReadItem reads these columns by number, from 0 for id to 20 for updated_at, so a change in the
// order here must be made there too. The runner column is left out: a ListItem does not carry it,
// and only RecoverItems reads it.
constexpr const char* kColumns =
    "id, position, input, kind, bvid, aid, cid, ep_id, part, title, part_label, quality, "
    "quality_text, codec_order, options, state, percent, message, output_path, created_at, "
    "updated_at";

int ClampPercent(int percent) {
  return std::clamp(percent, 0, 100);
}

// A row as the file holds it; a kind or state this program does not know means the
// file was not written by it.
ListItem ReadItem(const SQLite::Statement& row) {
  ListItem item;
  item.id = row.getColumn(0).getInt64();
  item.position = row.getColumn(1).getInt();
  item.input = LoadedText(row.getColumn(2));
  const std::optional<ItemKind> kind = ParseItemKind(row.getColumn(3).getString());
  const std::optional<ItemState> state = ParseItemState(row.getColumn(15).getString());
  // Throwing here fails the whole read, so one such row makes LoadItems give an error and not a
  // shortened list.
  if (!kind || !state)
    throw SQLite::Exception("a list row of unknown kind or state", SQLITE_CORRUPT);
  item.kind = *kind;
  item.bvid = row.getColumn(4).getString();
  item.aid = row.getColumn(5).getString();
  item.cid = row.getColumn(6).getString();
  item.epId = row.getColumn(7).getString();
  item.part = row.getColumn(8).getInt();
  item.title = LoadedText(row.getColumn(9));
  item.partLabel = LoadedText(row.getColumn(10));
  item.quality = row.getColumn(11).getInt();
  item.qualityText = LoadedText(row.getColumn(12));
  item.codecOrder = row.getColumn(13).getString();
  item.options = row.getColumn(14).getString();
  item.state = *state;
  item.percent = row.getColumn(16).getInt();
  item.message = LoadedText(row.getColumn(17));
  item.outputPath = LoadedText(row.getColumn(18));
  item.createdAt = row.getColumn(19).getInt64();
  item.updatedAt = row.getColumn(20).getInt64();
  return item;
}

// Sets item.id from the new row. The runner column is not named in the statement, so it takes its
// default, the empty text.
void InsertItem(SQLite::Database& db, ListItem& item) {
  SQLite::Statement insert(db,
                           "INSERT INTO list_items (position, input, kind, bvid, aid, cid, ep_id, "
                           "part, title, part_label, quality, quality_text, codec_order, options, "
                           "state, percent, message, output_path, created_at, updated_at) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // SQLite numbers parameters from 1, hence the increment before each use. The binds must follow
  // the column order of the statement; the loop over the ids fills parameters 4 to 7.
  int n = 0;
  insert.bind(++n, item.position);
  insert.bind(++n, StoredText(item.input));
  insert.bind(++n, std::string(ItemKindName(item.kind)));
  for (const Text* id : {&item.bvid, &item.aid, &item.cid, &item.epId}) insert.bind(++n, *id);
  insert.bind(++n, item.part);
  insert.bind(++n, StoredText(item.title));
  insert.bind(++n, StoredText(item.partLabel));
  insert.bind(++n, item.quality);
  insert.bind(++n, StoredText(item.qualityText));
  insert.bind(++n, item.codecOrder);
  insert.bind(++n, item.options);
  insert.bind(++n, std::string(ItemStateName(item.state)));
  insert.bind(++n, item.percent);
  insert.bind(++n, StoredText(item.message));
  insert.bind(++n, StoredText(item.outputPath));
  insert.bind(++n, item.createdAt);
  insert.bind(++n, item.updatedAt);
  insert.exec();
  item.id = db.getLastInsertRowid();
}

std::vector<ListItem> SelectItems(SQLite::Statement& select) {
  std::vector<ListItem> items;
  while (select.executeStep()) items.push_back(ReadItem(select));
  return items;
}

// Row ids in list order.
std::vector<std::int64_t> OrderedIds(SQLite::Database& db) {
  SQLite::Statement select(db, "SELECT id FROM list_items ORDER BY position, id");
  std::vector<std::int64_t> ids;
  while (select.executeStep()) ids.push_back(select.getColumn(0).getInt64());
  return ids;
}

// Gives the rows of `ids` the positions 0, 1, 2 … in that order.
void Renumber(SQLite::Database& db, const std::vector<std::int64_t>& ids) {
  // The last condition skips rows already in place, so only rows that really shift are written.
  // The index on position is not unique, so two rows may share a position halfway through the
  // loop.
  SQLite::Statement update(db, "UPDATE list_items SET position = ? WHERE id = ? AND position <> ?");
  for (std::size_t index = 0; index < ids.size(); ++index) {
    update.bind(1, static_cast<std::int64_t>(index));
    update.bind(2, ids[index]);
    update.bind(3, static_cast<std::int64_t>(index));
    update.exec();
    // A statement that has run must be reset before SQLite accepts new bindings for the next row.
    update.reset();
  }
}

}  // namespace

// Positions continue after the highest one: with rows at 0, 1 and 2 the first new item gets 3, and
// in an empty table COALESCE turns the NULL of MAX into 0. The write lock is taken before that
// read, so another process cannot append at the same positions.
std::vector<ListItem> AddItems(SQLite::Database& db, std::vector<ListItem> items, StoreTime now) {
  SQLite::Transaction transaction(db, TransactionBehavior::IMMEDIATE);
  int next = db.execAndGet("SELECT COALESCE(MAX(position) + 1, 0) FROM list_items").getInt();
  for (ListItem& item : items) {
    item.position = next++;
    if (IsRunning(item.state)) item.state = ItemState::Waiting;
    item.percent = ClampPercent(item.percent);
    item.createdAt = item.updatedAt = now;
    InsertItem(db, item);
  }
  transaction.commit();
  return items;
}

std::vector<ListItem> LoadItems(SQLite::Database& db) {
  SQLite::Statement select(
      db, std::string("SELECT ") + kColumns + " FROM list_items ORDER BY position, id");
  return SelectItems(select);
}

std::optional<ListItem> LoadItem(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement select(db, std::string("SELECT ") + kColumns + " FROM list_items WHERE id = ?");
  select.bind(1, id);
  if (!select.executeStep()) return std::nullopt;
  return ReadItem(select);
}

// A parameter left unbound is NULL in SQLite, and COALESCE then keeps the column's old value. A
// change that holds only percent 140 binds ?3 to 100, leaves state, runner, message and output
// path as they are, and still sets updated_at.
bool ChangeItem(SQLite::Database& db, std::int64_t id, const ItemChange& change,
                std::string_view runner, StoreTime now) {
  // One statement for any set of fields: a field that is not changed keeps itself.
  SQLite::Statement update(db,
                           "UPDATE list_items SET state = COALESCE(?1, state), "
                           "runner = CASE WHEN ?1 IS NULL THEN runner ELSE ?2 END, "
                           "percent = COALESCE(?3, percent), message = COALESCE(?4, message), "
                           "output_path = COALESCE(?5, output_path), updated_at = ?6 "
                           "WHERE id = ?7");
  if (change.state) {
    update.bind(1, std::string(ItemStateName(*change.state)));
    // Bound together with ?1, since the CASE reads ?2 only when a state is given. A state that is
    // not running stores an empty text, whatever runner the caller passed.
    update.bind(2, IsRunning(*change.state) ? std::string(runner) : std::string());
  }
  if (change.percent) update.bind(3, ClampPercent(*change.percent));
  if (change.message) update.bind(4, StoredText(*change.message));
  if (change.outputPath) update.bind(5, StoredText(*change.outputPath));
  update.bind(6, now);
  update.bind(7, id);
  // SQLite counts a matched row as changed even when its values stay the same, so 0 means that no
  // row has this id.
  return update.exec() > 0;
}

bool RemoveItem(SQLite::Database& db, std::int64_t id) {
  SQLite::Transaction transaction(db, TransactionBehavior::IMMEDIATE);
  SQLite::Statement remove(db, "DELETE FROM list_items WHERE id = ?");
  remove.bind(1, id);
  // Nothing was deleted, so the early return lets the transaction roll back with no effect.
  if (remove.exec() == 0) return false;
  Renumber(db, OrderedIds(db));
  transaction.commit();
  return true;
}

// The row is taken out first and `index` counts places in the remaining list. For ids 5, 7, 9,
// moving 5 to index 1 leaves 7, 9 and then gives 7, 5, 9. An index of -1 becomes 0, and 99 becomes
// 2, the end.
bool MoveItem(SQLite::Database& db, std::int64_t id, int index) {
  SQLite::Transaction transaction(db, TransactionBehavior::IMMEDIATE);
  std::vector<std::int64_t> ids = OrderedIds(db);
  const auto at = std::find(ids.begin(), ids.end(), id);
  if (at == ids.end()) return false;
  ids.erase(at);
  const auto place = static_cast<std::size_t>(std::max(index, 0));
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(std::min(place, ids.size())), id);
  Renumber(db, ids);
  transaction.commit();
  return true;
}

std::optional<ListItem> ClaimNextWaiting(SQLite::Database& db, std::string_view runner,
                                         StoreTime now) {
  // The write lock comes before the search, so two processes cannot both see the same row as
  // waiting and claim it.
  SQLite::Transaction transaction(db, TransactionBehavior::IMMEDIATE);
  SQLite::Statement select(db, std::string("SELECT ") + kColumns +
                                   " FROM list_items WHERE state = 'waiting' "
                                   "ORDER BY position, id LIMIT 1");
  if (!select.executeStep()) return std::nullopt;
  ListItem item = ReadItem(select);
  // The row has been copied into `item`, as its columns cannot be read after the reset. This ends
  // the select before the same table is updated.
  select.reset();
  // The copy is given the same state and time that ChangeItem writes, which saves reading the row
  // again.
  item.state = ItemState::Fetching;
  item.updatedAt = now;
  ChangeItem(db, item.id, ItemChange{.state = item.state}, runner, now);
  transaction.commit();
  return item;
}

std::vector<std::int64_t> RecoverItems(SQLite::Database& db,
                                       const std::function<bool(std::string_view)>& runnerAlive,
                                       StoreTime now) {
  SQLite::Transaction transaction(db, TransactionBehavior::IMMEDIATE);
  SQLite::Statement select(db,
                           "SELECT id, runner FROM list_items "
                           "WHERE state IN ('fetching', 'merging') ORDER BY position, id");
  // Ids are collected first and changed afterwards, so that the select does not step through rows
  // whose state is being updated under it.
  std::vector<std::int64_t> recovered;
  while (select.executeStep()) {
    // The callback runs while the write lock is held, so no other process can claim or change a
    // row between this check and the update.
    if (!runnerAlive(select.getColumn(1).getString())) {
      recovered.push_back(select.getColumn(0).getInt64());
    }
  }
  for (const std::int64_t id : recovered) {
    ChangeItem(db, id, ItemChange{.state = ItemState::Waiting}, {}, now);
  }
  transaction.commit();
  return recovered;
}

}  // namespace bv
