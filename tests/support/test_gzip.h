#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bv::test {

// A complete gzip stream (RFC 1952) of the data, as a site sends a compressed page.
std::string GzipCompress(std::string_view data);

// A valid gzip stream of `mebibytes` MiB of zero bytes, made without compressing
// them: about a thousandth of that size (a 4 MB stream holds 4 GB). What a forged
// page would send to exhaust the memory of whoever unpacks it whole.
std::string GzipOfZeros(std::uint64_t mebibytes);

}  // namespace bv::test
