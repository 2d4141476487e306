#pragma once
// A store in a folder of the test's own, and the rows and reads the store suites
// share.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"
#include "temp_folder.h"

namespace bv::test {

class StoreTest : public ::testing::Test {
 protected:
  // Below a folder that does not exist yet, so the store makes it.
  Text DbPath() const { return folder_.path() + "/data/bvsave.db"; }

  // The opened store, or null (with the failure reported) when it did not open.
  static std::unique_ptr<Store> OpenStore(const Text& path) {
    Result<std::unique_ptr<Store>> store = Store::Open(path);
    EXPECT_TRUE(store) << store.error().message;
    return store ? *std::move(store) : nullptr;
  }

  TempFolder folder_;
};

inline ListItem Video(const std::string& bvid, const std::string& title = "title") {
  ListItem item;
  item.kind = ItemKind::Video;
  item.input = bvid;
  item.bvid = bvid;
  item.title = title;
  item.quality = 80;
  return item;
}

// The rows' BV ids in list order; "?" for a load that failed.
inline std::string Order(Store& store) {
  Result<std::vector<ListItem>> items = store.LoadList();
  if (!items) return "?";
  std::string order;
  for (const ListItem& item : *items) order += item.bvid;
  return order;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The permission bits of a file or folder; -1 when it is missing.
inline int Mode(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

}  // namespace bv::test
