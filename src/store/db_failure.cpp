/*
 * Sorts SQLite errors into the program's failure kinds and keeps the database path with them.
 * DatabaseFailure handles a known wrapper exception; CurrentDatabaseFailure accepts whatever is
 * being handled and passes wrapper exceptions on to it.
 */
#include "store/db_failure.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <string>

namespace bv {

FailureKind DatabaseFailureKind(int sqliteErrorCode) {
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  switch (sqliteErrorCode & 0xff) {  // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return FailureKind::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return FailureKind::Damaged;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return FailureKind::Disk;
    default:
      return FailureKind::Internal;
  }
}

Failure DatabaseFailure(const SQLite::Exception& exception, const Text& path) {
  // An error of the wrapper's own carries only the primary code.
  const int code = exception.getExtendedErrorCode() >= 0 ? exception.getExtendedErrorCode()
                                                         : exception.getErrorCode();
  return Failure{DatabaseFailureKind(code), std::string("database: ") + exception.what(), path, 0};
}

// Call this only inside a catch block: a bare throw with no exception in flight ends the program.
// The std::bad_alloc handler must stay ahead of the std::exception one, its base, which would
// otherwise take it.
Failure CurrentDatabaseFailure(const Text& path) {
  try {
    throw;
  } catch (const SQLite::Exception& exception) {
    return DatabaseFailure(exception, path);
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::Internal, "database: out of memory", path, 0};
  } catch (const std::exception& exception) {
    return Failure{FailureKind::Internal, std::string("database: ") + exception.what(), path, 0};
  } catch (...) {
    return Failure{FailureKind::Internal, "database: unknown error", path, 0};
  }
}

}  // namespace bv
