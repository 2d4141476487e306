#pragma once

#include "net/text.h"

namespace bv {

// A byte count for the status line: B, KB, MB or GB (powers of 1024), rounded to
// two decimals with halves away from zero, without trailing zeros ("1.5 MB",
// "512 KB", "0 B").
Text FormatByteSize(double bytes);

}  // namespace bv
