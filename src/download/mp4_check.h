#pragma once
// Whether an MP4 the media tool wrote is whole. ffmpeg can end with status 0 after
// its last writes failed (a full disk while it writes the trailer: "Error writing
// trailer ... File too large"), leaving a file without its index; such a file must
// never take the output's name.

#include <cstdint>
#include <functional>

#include "net/text.h"

namespace bv {

// Reads `length` bytes at `offset` into `into`; false when they cannot all be read.
using ReadBytesAt = std::function<bool(std::int64_t offset, std::size_t length, char* into)>;

// True when the `size` bytes that `read` gives are a chain of top-level MP4 boxes
// that ends exactly at the end (32-bit sizes, 64-bit ones, and a last box "to the
// end"), starting with "ftyp" and holding a "moov": what ffmpeg writes once it has
// finished, and what a cut-off file is not.
bool IsWholeMp4(const ReadBytesAt& read, std::int64_t size);

// The same for the file at `path`.
bool IsWholeMp4File(const Text& path);

}  // namespace bv
