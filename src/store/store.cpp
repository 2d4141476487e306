/*
 * Opens the database file and offers the list and the history as calls that return a Result.
 * Opening also handles a damaged file, which is moved aside and replaced by a new one, with a note
 * kept for the caller. The operations on an open store hold mutex_ while they use the one
 * connection and run the table functions inside Guarded, so that a thrown SQLite error comes back
 * as a Failure. A missing row is no exception: the table function reports it, and NoSuchRow makes
 * it a NotFound failure.
 */
#include "store/store.h"

#include <SQLiteCpp/Database.h>

#include <ctime>
#include <string_view>

#include "store/db_failure.h"
#include "store/history_table.h"
#include "store/list_table.h"
#include "store/store_file.h"
#include "store/store_open.h"

namespace bv {
namespace {

StoreTime Now() {
  return static_cast<StoreTime>(std::time(nullptr));
}

Unexpected NoSuchRow(std::int64_t id, const Text& path) {
  return Fail(FailureKind::NotFound, "database: no list row " + std::to_string(id), path);
}

// SQLite's words for the damage, without the prefix every store failure carries.
Text Reason(const Failure& failure) {
  // "database: disk image is malformed" becomes "disk image is malformed", which DescribeSetAside
  // can put in brackets within its sentence. A message without the prefix is kept whole.
  constexpr std::string_view prefix = "database: ";
  std::string_view message = failure.message;
  if (message.substr(0, prefix.size()) == prefix) message.remove_prefix(prefix.size());
  return Text(message);
}

}  // namespace

Text DescribeSetAside(const SetAsideNote& note) {
  return "The database " + note.path + " was damaged (" + note.reason + "); it was moved to " +
         note.movedTo + " and a new one was started.";
}

// Only damage leads to a second attempt; a locked file or a disk error is returned as it is, and
// the file stays where it was. The second attempt is the last: if it fails too, its error is
// returned.
Result<std::unique_ptr<Store>> Store::Open(const Text& path) {
  Result<FileIdentity> file = PrepareStoreFile(path);
  if (!file) return Fail(file.error());
  Result<std::unique_ptr<SQLite::Database>> db = OpenStoreDatabase(path);
  std::optional<SetAsideNote> note;
  if (!db && db.error().kind == FailureKind::Damaged) {
    // The failed connection is closed by now, so the file can move.
    Result<std::optional<Text>> aside = SetAsideDamaged(path, *file);
    if (!aside) return Fail(aside.error());
    // Nothing moved: another process set it aside first, and made the fresh file.
    if (*aside) note = SetAsideNote{path, **aside, Reason(db.error())};
    // The path has to be prepared again, because the file prepared above may have been moved away.
    if (file = PrepareStoreFile(path); !file) return Fail(file.error());
    db = OpenStoreDatabase(path);
  }
  if (!db) return Fail(db.error());
  return std::unique_ptr<Store>(new Store(path, std::move(*db), std::move(note)));
}

// The folder must exist before Open can prepare a file in it, so a failure to make it ends the
// call here.
Result<std::unique_ptr<Store>> Store::OpenDefault() {
  const Result<Text> folder = DefaultStoreFolder();
  if (!folder) return Fail(folder.error());
  if (Result<void> made = MakePrivateFolder(*folder); !made) return Fail(made.error());
  return Open(*folder + "/bvsave.db");
}

Store::Store(Text path, std::unique_ptr<SQLite::Database> db, std::optional<SetAsideNote> setAside)
    : path_(std::move(path)), setAside_(std::move(setAside)), db_(std::move(db)) {}

Store::~Store() = default;

Result<std::vector<ListItem>> Store::Add(std::vector<ListItem> items) {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<std::vector<ListItem>> {
    return AddItems(*db_, std::move(items), Now());
  });
}

Result<std::vector<ListItem>> Store::LoadList() {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<std::vector<ListItem>> { return LoadItems(*db_); });
}

Result<ListItem> Store::Get(std::int64_t id) {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<ListItem> {
    std::optional<ListItem> item = LoadItem(*db_, id);
    if (!item) return NoSuchRow(id, path_);
    // Moves the row out of the optional, which is not used again.
    return *std::move(item);
  });
}

Result<void> Store::Update(std::int64_t id, const ItemChange& change) {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<void> {
    // The runner is passed with every update, but ChangeItem stores it only when the change enters
    // a running state.
    if (!ChangeItem(*db_, id, change, runner_.Identity(), Now())) return NoSuchRow(id, path_);
    return {};
  });
}

Result<void> Store::Remove(std::int64_t id) {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<void> {
    if (!RemoveItem(*db_, id)) return NoSuchRow(id, path_);
    return {};
  });
}

Result<void> Store::Move(std::int64_t id, int index) {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<void> {
    if (!MoveItem(*db_, id, index)) return NoSuchRow(id, path_);
    return {};
  });
}

Result<std::optional<ListItem>> Store::ClaimNextWaiting() {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<std::optional<ListItem>> {
    // The qualifier is needed: inside the class the plain name finds this member function, which
    // takes no arguments, and hides the table function.
    return bv::ClaimNextWaiting(*db_, runner_.Identity(), Now());
  });
}

Result<std::vector<std::int64_t>> Store::Recover() {
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<std::vector<std::int64_t>> {
    // Rows claimed through this store stay as they are, because its own serial is in the live set
    // while it exists.
    return RecoverItems(*db_, RunnerAlive, Now());
  });
}

Result<HistoryEntry> Store::Record(HistoryEntry entry) {
  // Refused before the lock is taken and before anything is written; FindSaved could not find an
  // entry with an empty key.
  if (entry.itemKey.empty()) return Fail(FailureKind::Usage, "database: no item key", path_);
  std::lock_guard lock(mutex_);
  return Guarded(
      path_, [&]() -> Result<HistoryEntry> { return RecordEntry(*db_, std::move(entry), Now()); });
}

Result<std::vector<HistoryEntry>> Store::History(std::size_t limit) {
  std::lock_guard lock(mutex_);
  return Guarded(path_,
                 [&]() -> Result<std::vector<HistoryEntry>> { return ListEntries(*db_, limit); });
}

Result<std::optional<HistoryEntry>> Store::FindSaved(const Text& itemKey, int quality) {
  // An empty key, which MakeItemKey gives for an empty id, counts as "not saved" and not as an
  // error, and the database is not asked.
  if (itemKey.empty()) return std::optional<HistoryEntry>();
  std::lock_guard lock(mutex_);
  return Guarded(path_, [&]() -> Result<std::optional<HistoryEntry>> {
    return FindSavedEntry(*db_, itemKey, quality);
  });
}

// Takes no lock of its own, since FindSaved already locks mutex_. A failed lookup stays a failure
// and is not turned into false, which would read as "not saved".
Result<bool> Store::IsSaved(const Text& itemKey, int quality) {
  Result<std::optional<HistoryEntry>> saved = FindSaved(itemKey, quality);
  if (!saved) return Fail(saved.error());
  return saved->has_value();
}

}  // namespace bv
