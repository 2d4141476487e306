#pragma once
// The download list and the history of finished items, kept in one SQLite file
// ($XDG_DATA_HOME/bvsave/bvsave.db by default) that the window and bvsave-cli share.
//
// Threads: every call may come from any thread; one store serialises its calls on
// its own connection. Processes: several stores, in this process or others, may
// use one file at once (write-ahead log, and a wait of a few seconds for a lock).
// Every write is a transaction. Nothing throws: each call answers with a Result,
// and a Failure carries SQLite's own message.
//
// A damaged file never stops the program: Open sets it aside and starts a fresh
// one, and SetAside() says so. A file written by a newer bvsave is left untouched
// and Open fails; the caller goes on without a list and history.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.h"
#include "net/text.h"
#include "store/item_key.h"
#include "store/runner_identity.h"
#include "store/store_types.h"

namespace SQLite {
class Database;
}

namespace bv {

// A damaged file that Open moved aside before it started a fresh one.
struct SetAsideNote {
  Text path;     // the database
  Text movedTo;  // where the damaged file is now
  Text reason;   // SQLite's word for the damage
};
// "The database <path> was damaged (<reason>); it was moved to <movedTo> and a new
// one was started." For a log or a terminal; a window may word it its own way.
Text DescribeSetAside(const SetAsideNote& note);

class Store {
 public:
  // The file at `path` (a system text), made with its folders when missing.
  static Result<std::unique_ptr<Store>> Open(const Text& path);
  // The file at DefaultStorePath(), its folder made private to the user.
  static Result<std::unique_ptr<Store>> OpenDefault();

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Text& Path() const { return path_; }
  const std::optional<SetAsideNote>& SetAside() const { return setAside_; }

  // --- The download list, in list order. ---
  // Appends the items in one transaction and returns them as stored (ids,
  // positions, times). A running state is added as Waiting.
  Result<std::vector<ListItem>> Add(std::vector<ListItem> items);
  Result<std::vector<ListItem>> LoadList();
  // A NotFound failure when there is no such row (also for the calls below).
  Result<ListItem> Get(std::int64_t id);
  // Writes the fields the change sets. A change into Fetching or Merging makes this
  // store the row's runner.
  Result<void> Update(std::int64_t id, const ItemChange& change);
  Result<void> Remove(std::int64_t id);
  // Moves the row to `index` (0-based, clamped to the list); the others close up.
  Result<void> Move(std::int64_t id, int index);
  // The first waiting row, now Fetching with this store as its runner, in one step
  // that no other store or process can interleave; nullopt when none waits.
  Result<std::optional<ListItem>> ClaimNextWaiting();
  // At start-up: rows left Fetching or Merging by a runner that is gone (a crash, a
  // closed window) go back to Waiting and keep their percent, so a runner goes on
  // with them from their ranges. Rows a living runner holds are left alone.
  // Returns the ids put back.
  Result<std::vector<std::int64_t>> Recover();

  // --- The history. ---
  // Keeps a finished item (finishedAt 0: now); itemKey must not be empty.
  Result<HistoryEntry> Record(HistoryEntry entry);
  // Newest first, at most `limit` entries (0: all).
  Result<std::vector<HistoryEntry>> History(std::size_t limit = 0);
  // The newest entry of the item in that quality whose file is still on disk.
  Result<std::optional<HistoryEntry>> FindSaved(const Text& itemKey, int quality);
  // The history holds the item in that quality and its file is still there.
  Result<bool> IsSaved(const Text& itemKey, int quality);

 private:
  Store(Text path, std::unique_ptr<SQLite::Database> db, std::optional<SetAsideNote> setAside);

  const Text path_;
  const std::optional<SetAsideNote> setAside_;
  const LiveStoreSerial runner_;
  std::mutex mutex_;  // one call at a time on the connection
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace bv
