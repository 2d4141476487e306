#pragma once

#include <cstdint>
#include <string_view>

#include "net/text.h"

namespace bv {

// The BV identifier (without "BV") of an AV number.
Text AvToBv(std::int32_t avNumber);

// Reads an AV number the way the converter's edit box is read: leading white space,
// an optional sign, decimal digits up to the first other character, 32-bit wrap.
std::int32_t ReadAvNumber(std::string_view text);

}  // namespace bv
