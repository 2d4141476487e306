#pragma once
// Where the store's file lives, and the file operations around SQLite's own: the
// folder and file made private to the user, and a damaged file set aside.
//
// The list may hold the user's private favourites, so the folder is made 0700 and
// the file 0600 (SQLite gives its -wal and -shm files the file's mode). The file is
// never reached through a symbolic link.

#include <sys/types.h>

#include <optional>

#include "base/result.h"
#include "net/text.h"

namespace bv {

// $XDG_DATA_HOME/bvsave when that is an absolute path, else ~/.local/share/bvsave;
// a Usage failure when neither can be named (no HOME).
Result<Text> DefaultStoreFolder();
// The database file in DefaultStoreFolder().
Result<Text> DefaultStorePath();

// Makes `folder` (the store's own) private: created 0700 with any missing parent,
// or narrowed to 0700 when it exists and is the user's.
Result<void> MakePrivateFolder(const Text& folder);

// Which file a path named when it was looked at, so a later step can tell that
// another process has replaced it meanwhile.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Creates the file's missing folders (0700) and the file itself (empty, 0600) when
// it is missing, or narrows an existing file of the user's to 0600. A symbolic link
// or anything but a regular file there is a Disk failure. Never opens an existing
// file: closing a descriptor of it would drop the locks SQLite holds on it in this
// process.
Result<FileIdentity> PrepareStoreFile(const Text& path);

// Moves a damaged database (and its write-ahead log) aside to
// "<path>.damaged-<UTC time>" and removes its shared-memory index, so a fresh file
// can take its place. Nothing is moved when the file at `path` is no longer
// `damaged` (another process set it aside first): nullopt. Otherwise the new name.
Result<std::optional<Text>> SetAsideDamaged(const Text& path, const FileIdentity& damaged);

}  // namespace bv
