/*
 * Scales a byte count by the largest unit it reaches, rounds it and appends the unit's name.
 */
#include "progress/byte_size.h"

#include <cmath>

namespace bv {

Text FormatByteSize(double bytes) {
  constexpr double kKilo = 1024.0;
  constexpr double kMega = kKilo * 1024.0;
  constexpr double kGiga = kMega * 1024.0;
  double scaled = bytes;
  const char* unit = "B";
  // Tested from the largest unit down: 1536 bytes fail the first two tests and read "1.5 KB".
  if (bytes >= kGiga) {
    scaled = bytes / kGiga;
    unit = "GB";
  } else if (bytes >= kMega) {
    scaled = bytes / kMega;
    unit = "MB";
  } else if (bytes >= kKilo) {
    scaled = bytes / kKilo;
    unit = "KB";
  }
  // std::round rounds halves away from zero.
  const double rounded = std::round(scaled * 100.0) / 100.0;
  return FormatNumber(rounded) + " " + unit;
}

}  // namespace bv
