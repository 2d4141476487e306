/*
 * Exercises Result through two helpers that return either a value or a Fail: success and failure,
 * the fallback of value_or, the void form, and values moved or converted in.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace bv {
namespace {

Result<int> Half(int value) {
  // Comparing with 0 also catches negative odd numbers: -7 % 2 is -1.
  if (value % 2 != 0) return Fail(FailureKind::Usage, "odd", "", 22);
  return value / 2;
}

Result<void> Check(bool fine) {
  if (!fine) return Fail(FailureKind::Disk, "no space", "/tmp/x", 28);
  return {};
}

TEST(Result, ValueOrFailureWithItsReason) {
  const Result<int> half = Half(8);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, 4);
  EXPECT_EQ(half.value_or(-1), 4);

  const Result<int> odd = Half(7);
  ASSERT_FALSE(odd.has_value());
  EXPECT_EQ(odd.error().kind, FailureKind::Usage);
  EXPECT_EQ(odd.error().message, "odd");
  EXPECT_EQ(odd.error().error, 22);
  EXPECT_EQ(odd.value_or(-1), -1);
}

TEST(Result, VoidCarriesOnlyTheFailure) {
  EXPECT_TRUE(Check(true));
  const Result<void> failed = Check(false);
  // ASSERT ends the test here, so error() is not read from a success.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().path, "/tmp/x");
  EXPECT_EQ(FailureKindName(failed.error().kind), "disk");
}

TEST(Result, MoveOnlyValuesAndConversions) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  ASSERT_TRUE(owned);
  // The move makes the dereference an rvalue; a unique_ptr cannot be copied out.
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 5);

  const Result<std::string> text = "abc";  // converts like the value type would
  EXPECT_EQ(text->size(), 3u);
}

}  // namespace
}  // namespace bv
