#pragma once
// The store's one exception boundary. SQLiteCpp reports every error by throwing;
// nothing of that may leave the module, so each public call runs its body through
// Guarded, which turns what was thrown into a Failure with SQLite's own message.

#include <exception>
#include <new>
#include <utility>

#include "base/result.h"
#include "net/text.h"

namespace SQLite {
class Exception;
}

namespace bv {

// What kind of trouble an SQLite error code is: a locked file (Busy), a damaged
// one (Damaged), the disk or the file's permissions (Disk), else Internal.
FailureKind DatabaseFailureKind(int sqliteErrorCode);

Failure DatabaseFailure(const SQLite::Exception& exception, const Text& path);

// The Failure for the exception being handled; for use inside a catch block only.
Failure CurrentDatabaseFailure(const Text& path);

// Runs `body` (which returns a Result) and hands back its answer, or the Failure
// for what it threw.
template <class Body>
auto Guarded(const Text& path, Body&& body) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return Fail(CurrentDatabaseFailure(path));
  }
}

}  // namespace bv
