#pragma once

#include <string_view>

#include "net/text.h"

namespace bv {

// The decompressed content of a gzip stream (RFC 1952), worked through in pieces of
// 8192 bytes. Damaged, truncated or non-gzip input gives what was decompressed
// before the decompressor gave up (often nothing). Ends for every input.
Bytes Gunzip(std::string_view compressed);

}  // namespace bv
