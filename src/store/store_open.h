#pragma once
// Opening the store's file: SQLite's settings for sharing it, the checks that tell
// a damaged or foreign file from ours, and the migrations.

#include <memory>

#include "base/result.h"
#include "net/text.h"

namespace SQLite {
class Database;
}

namespace bv {

// How long a call waits for another connection's lock before it fails as Busy.
inline constexpr int kStoreBusyTimeoutMs = 5000;

// The connection to the file at `path`, checked and migrated. A Damaged failure
// when the file is not an SQLite database, fails its integrity check or belongs to
// another program: the caller may set it aside. A Usage failure when a newer bvsave
// wrote it: it is left as it is.
Result<std::unique_ptr<SQLite::Database>> OpenStoreDatabase(const Text& path);

}  // namespace bv
