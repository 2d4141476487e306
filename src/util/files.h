#pragma once
// The file layer. Paths are system texts; they are converted to UTF-8 at the system
// call, so a Chinese title becomes a correctly named file. None of these throw or
// report errors beyond their result.

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/text.h"

namespace bv {

// Appends to an existing file; a missing file is not created and nothing is
// reported. Returns whether every byte was written (callers of the system ignore it).
bool AppendToFile(const Text& path, std::string_view data);

// True when the path names an existing file or folder.
bool FileExists(const Text& path);

// Creates every missing folder of the path, the last component included (a
// trailing "/" is allowed); true when the folder exists afterwards.
bool MakeSureDirectoryPathExists(const Text& path);

// Writes all of `data` to the open file `fd`: 0, or the errno of the write that
// failed.
int WriteAll(int fd, std::string_view data);

// Create or truncate, then write all bytes. True on success.
bool WriteWholeFile(const Text& path, std::string_view data);
// The whole content, or nullopt when the file cannot be read.
std::optional<Bytes> ReadWholeFile(const Text& path);
bool DeleteFileAt(const Text& path);
std::optional<std::uint64_t> FileSize(const Text& path);

// A system path as the UTF-8 bytes the system call takes.
std::string NativePath(const Text& path);

// The folder holding the executable (no trailing "/"), as a system text.
Text ProgramDirectory();

}  // namespace bv
