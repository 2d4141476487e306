// The keyring tests run against a keyring of their own, started before Qt can
// connect to any session bus.

#include <gtest/gtest.h>

#include <QApplication>

#include "private_keyring.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no keyring.
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  std::unique_ptr<bv::test::PrivateKeyring> keyring;
  if (!listing) keyring = std::make_unique<bv::test::PrivateKeyring>();
  QApplication application(argc, argv);
  const int result = RUN_ALL_TESTS();
  return result;
}
