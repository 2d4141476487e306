/*
 * Checks where the store's file is placed, which permissions the file and its folders get, and
 * which paths are refused. The tests of the default place set XDG_DATA_HOME and HOME through
 * Environment, which changes them for the whole process and restores them when it goes out of
 * scope. The others open real files below the fixture's folder and read the permission bits from
 * the file system.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/store.h"
#include "store/store_file.h"
#include "store_fixture.h"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME and HOME as a case sets them, restored afterwards.
class Environment {
 public:
  // Reads both variables when it is built, so it has to exist before the first Set of a test. A
  // variable that was not set is remembered as nullopt and is removed again afterwards, not left
  // behind as empty text.
  Environment() : dataHome_(Get("XDG_DATA_HOME")), home_(Get("HOME")) {}
  ~Environment() {
    Set("XDG_DATA_HOME", dataHome_);
    Set("HOME", home_);
  }
  // Unset and empty are different here: nullopt removes the variable, while an empty string sets
  // it to empty text, as EmptyDataHome needs. The environment belongs to the whole process, so no
  // other thread may read it during the change.
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    // The text is copied at once, because a later setenv may invalidate the pointer that getenv
    // returned.
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  const std::optional<std::string> dataHome_;
  const std::optional<std::string> home_;
};

struct FolderCase {
  std::string name;
  std::optional<std::string> dataHome = std::nullopt;  // nullopt: unset
  std::optional<std::string> home = std::nullopt;
  std::optional<std::string> folder = std::nullopt;  // nullopt: a Usage failure
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class DefaultFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DefaultFolderTest, ComesFromTheDataHomeElseTheHomeFolder) {
  const FolderCase& c = GetParam();
  // Declared before the variables are changed, so its destructor restores them on every way out,
  // including the early return below and a failed ASSERT.
  Environment environment;
  Environment::Set("XDG_DATA_HOME", c.dataHome);
  Environment::Set("HOME", c.home);
  const Result<Text> folder = DefaultStoreFolder();
  // Only the Neither case comes here: with both variables unset there is nothing to build a folder
  // from.
  if (!c.folder) {
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, FailureKind::Usage);
    return;
  }
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(*folder, *c.folder);
  EXPECT_EQ(*DefaultStorePath(), *c.folder + "/bvsave.db");
}

// An absolute XDG_DATA_HOME wins over HOME and gets /bvsave added. An unset, relative or empty one
// is passed over, and the folder becomes .local/share/bvsave below HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultFolderTest,
    ::testing::Values(
        FolderCase{
            .name = "DataHome", .dataHome = "/data", .home = "/home/u", .folder = "/data/bvsave"},
        FolderCase{
            .name = "NoDataHome", .home = "/home/u", .folder = "/home/u/.local/share/bvsave"},
        // A relative value is not one the base directory rules accept.
        FolderCase{.name = "RelativeDataHome",
                   .dataHome = "data",
                   .home = "/home/u",
                   .folder = "/home/u/.local/share/bvsave"},
        FolderCase{.name = "EmptyDataHome",
                   .dataHome = "",
                   .home = "/home/u",
                   .folder = "/home/u/.local/share/bvsave"},
        FolderCase{.name = "Neither"}),
    [](const auto& info) { return info.param.name; });

using LocationTest = StoreTest;

TEST_F(LocationTest, TheDefaultFolderAndFileArePrivateToTheUser) {
  Environment environment;
  Environment::Set("XDG_DATA_HOME", folder_.path() + "/share");
  // Under this mask an ordinary mkdir with 0777 gives 0755 and an ordinary new file 0644. The 0700
  // and 0600 expected below therefore cannot come from the mask.
  const mode_t oldMask = ::umask(022);
  {
    Result<std::unique_ptr<Store>> store = Store::OpenDefault();
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ((*store)->Path(), folder_.path() + "/share/bvsave/bvsave.db");
    ASSERT_TRUE((*store)->Add({Video("A")}));
  }
  // The data home did not exist either, so the store made this folder as well, and just as
  // private.
  EXPECT_EQ(Mode(folder_.path() + "/share"), 0700);
  EXPECT_EQ(Mode(folder_.path() + "/share/bvsave"), 0700);
  EXPECT_EQ(Mode(folder_.path() + "/share/bvsave/bvsave.db"), 0600);

  // Made readable by others some other way: narrowed again at the next start.
  ASSERT_EQ(::chmod((folder_.path() + "/share/bvsave").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((folder_.path() + "/share/bvsave/bvsave.db").c_str(), 0644), 0);
  {
    // The log is checked while this store is open, since SQLite normally deletes it when the last
    // connection closes.
    Result<std::unique_ptr<Store>> store = Store::OpenDefault();
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(Order(**store), "A");
    // The log SQLite makes beside the file takes the file's mode.
    EXPECT_EQ(Mode(folder_.path() + "/share/bvsave/bvsave.db-wal"), 0600);
  }
  EXPECT_EQ(Mode(folder_.path() + "/share/bvsave"), 0700);
  EXPECT_EQ(Mode(folder_.path() + "/share/bvsave/bvsave.db"), 0600);
  ::umask(oldMask);
}

TEST_F(LocationTest, AnExplicitPathGetsItsMissingFoldersPrivate) {
  // The mask is put back right after the open and before the first ASSERT, so a failure here does
  // not change the mask for later tests.
  const mode_t oldMask = ::umask(022);
  auto store = OpenStore(folder_.path() + "/a/b/list.db");
  ::umask(oldMask);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Mode(folder_.path() + "/a"), 0700);
  EXPECT_EQ(Mode(folder_.path() + "/a/b"), 0700);
  EXPECT_EQ(Mode(folder_.path() + "/a/b/list.db"), 0600);
}

// Neither is damage: nothing is moved, and the failure names the path.
TEST_F(LocationTest, ALinkOrAFolderInPlaceOfTheFileIsRefused) {
  auto real = OpenStore(folder_.path() + "/real.db");
  ASSERT_NE(real, nullptr);
  ASSERT_TRUE(real->Add({Video("A")}));
  // The link now points to a complete store file that nothing holds open, so a refusal can only be
  // due to the link itself.
  real.reset();
  const std::string link = folder_.path() + "/link.db";
  ASSERT_EQ(::symlink((folder_.path() + "/real.db").c_str(), link.c_str()), 0);
  const std::string folder = folder_.path() + "/folder.db";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  for (const std::string& path : {link, folder}) {
    Result<std::unique_ptr<Store>> store = Store::Open(path);
    ASSERT_FALSE(store) << path;
    EXPECT_EQ(store.error().kind, FailureKind::Disk) << path;
    EXPECT_EQ(store.error().path, path);
  }
  // is_symlink looks at the link and not at its target, so it would fail if the store had replaced
  // the link or moved it away.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_directory(folder));
  auto again = OpenStore(folder_.path() + "/real.db");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Order(*again), "A");
}

TEST_F(LocationTest, AFolderThatCannotBeMadeIsADiskFailure) {
  // A plain file in the middle of the path makes creating a folder below it fail for any user,
  // even root, which taking away permissions would not do.
  WriteBytes(folder_.path() + "/plain", "a file where a folder should be");
  Result<std::unique_ptr<Store>> store = Store::Open(folder_.path() + "/plain/sub/bvsave.db");
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, FailureKind::Disk);
  EXPECT_NE(store.error().error, 0);
}

}  // namespace
}  // namespace bv::test
