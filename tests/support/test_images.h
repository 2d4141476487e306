#pragma once

#include <cstdint>
#include <string>

namespace bv::test {

// The bytes of a valid PNG file: width x height pixels of one RGB colour.
std::string MakePng(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace bv::test
