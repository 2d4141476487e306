#include "progress/byte_size.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(FormatByteSizeTest, PicksTheUnitAndRoundsToTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024 KB"},  // rounds up into the next unit's number, not the
                             // unit
      {1048576, "1 MB"},
      {1234567, "1.18 MB"},
      {999999999, "953.67 MB"},
      {1073741824, "1 GB"},
      {5368709120, "5 GB"},
      {11297102, "10.77 MB"},
      {524288, "512 KB"},
      {1029, "1 KB"},     // 1.0049 rounds to 1.00; the zeros go
      {1152, "1.13 KB"},  // exactly 1.125: the half goes away from zero
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(FormatByteSize(bytes), expected) << bytes;
}

}  // namespace
}  // namespace bv
