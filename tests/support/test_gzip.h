#pragma once

#include <string>
#include <string_view>

namespace bv::test {

// A complete gzip stream (RFC 1952) of the data, as a site sends a compressed page.
std::string GzipCompress(std::string_view data);

}  // namespace bv::test
