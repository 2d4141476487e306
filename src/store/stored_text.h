#pragma once
// System texts in and out of the file: the file keeps UTF-8, so it reads the same
// in any SQLite tool and a path in it is the very name the system call took.

#include <SQLiteCpp/Column.h>

#include <string>

#include "net/code_pages.h"
#include "net/text.h"

namespace bv {

inline std::string StoredText(const Text& text) {
  return AnsiToUtf8(text);
}
inline Text LoadedText(const SQLite::Column& column) {
  return Utf8ToAnsi(column.getString());
}

}  // namespace bv
