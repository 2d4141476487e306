#pragma once

#include <cstddef>
#include <string_view>

#include "net/text.h"

namespace bv {

// The most Gunzip inflates by default: far above any page of the site, far below
// what a small forged stream (a few megabytes of zeros) would grow to.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{32} << 20;

// The decompressed content of a gzip stream (RFC 1952), worked through in pieces of
// 8192 bytes. Damaged, truncated or non-gzip input gives what was decompressed
// before the decompressor gave up (often nothing). Content that would grow beyond
// `maxOutput` gives nothing at all: a cut page must not pass for a whole one. Ends
// for every input.
Bytes Gunzip(std::string_view compressed, std::size_t maxOutput = kMaxInflatedBytes);

}  // namespace bv
