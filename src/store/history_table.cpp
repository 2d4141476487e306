#include "store/history_table.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <string>

#include "store/stored_text.h"

namespace bv {
namespace {

constexpr const char* kColumns =
    "SELECT id, item_key, quality, codec, output_path, file_size, finished_at, title FROM history";

HistoryEntry ReadEntry(const SQLite::Statement& row) {
  HistoryEntry entry;
  entry.id = row.getColumn(0).getInt64();
  entry.itemKey = LoadedText(row.getColumn(1));
  entry.quality = row.getColumn(2).getInt();
  entry.codec = row.getColumn(3).getString();
  entry.outputPath = LoadedText(row.getColumn(4));
  entry.fileSize = row.getColumn(5).getInt64();
  entry.finishedAt = row.getColumn(6).getInt64();
  entry.title = LoadedText(row.getColumn(7));
  return entry;
}

// The path as the file keeps it is the UTF-8 name the system call took when the
// file was written, so it is looked at as it is, without a round trip through the
// system text.
bool IsRegularFile(const std::string& storedPath) {
  struct stat info {};
  return !storedPath.empty() && ::stat(storedPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

HistoryEntry RecordEntry(SQLite::Database& db, HistoryEntry entry, StoreTime now) {
  if (entry.finishedAt == 0) entry.finishedAt = now;
  SQLite::Statement insert(db,
                           "INSERT INTO history (item_key, quality, codec, output_path, file_size, "
                           "finished_at, title) VALUES (?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, StoredText(entry.itemKey));
  insert.bind(2, entry.quality);
  insert.bind(3, entry.codec);
  insert.bind(4, StoredText(entry.outputPath));
  insert.bind(5, entry.fileSize);
  insert.bind(6, entry.finishedAt);
  insert.bind(7, StoredText(entry.title));
  insert.exec();  // one statement: SQLite makes it a transaction of its own
  entry.id = db.getLastInsertRowid();
  return entry;
}

std::vector<HistoryEntry> ListEntries(SQLite::Database& db, std::size_t limit) {
  // LIMIT -1 is SQLite's "no limit".
  SQLite::Statement select(db,
                           std::string(kColumns) + " ORDER BY finished_at DESC, id DESC LIMIT ?");
  select.bind(1, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
  std::vector<HistoryEntry> entries;
  while (select.executeStep()) entries.push_back(ReadEntry(select));
  return entries;
}

std::optional<HistoryEntry> FindSavedEntry(SQLite::Database& db, const Text& itemKey, int quality) {
  SQLite::Statement select(db, std::string(kColumns) +
                                   " WHERE item_key = ? AND quality = ? "
                                   "ORDER BY finished_at DESC, id DESC");
  select.bind(1, StoredText(itemKey));
  select.bind(2, quality);
  while (select.executeStep()) {
    if (IsRegularFile(select.getColumn(4).getString())) return ReadEntry(select);
  }
  return std::nullopt;
}

}  // namespace bv
