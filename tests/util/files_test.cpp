/*
 * Checks the file functions against a real temporary folder, with names given in the program's own
 * text encoding and found on disk in UTF-8. What the functions write is read back through the
 * standard library as well, so a mistake shared by their reading and writing would still show.
 * Failures are expected as false or an empty optional, not as exceptions.
 */
#include "util/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "build_paths.h"
#include "net/code_pages.h"
#include "temp_folder.h"

namespace bv {
namespace {

using test::TempFolder;

Text Cp936(const char8_t* utf8) {
  return Utf8ToAnsi(reinterpret_cast<const char*>(utf8));
}

// Takes the path exactly as the system stores it, with no conversion. A file that cannot be opened
// gives an empty string, so comparing with "" does not prove that it exists.
std::string Content(const std::string& utf8Path) {
  std::ifstream in(utf8Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FilesTest : public ::testing::Test {
 protected:
  // With an empty folder path At("file") would become "/file", in the root of the file system; the
  // fatal assertion keeps the test body from running then.
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
  Text At(const Text& name) const { return folder_.path() + "/" + name; }
  TempFolder folder_;
};

TEST_F(FilesTest, AppendAddsEachPieceInCallOrder) {
  const Text joined = At("joined.m4s");
  // The file has to be there first, since appending does not create it.
  std::ofstream(joined).close();
  EXPECT_TRUE(AppendToFile(joined, "abc"));
  EXPECT_TRUE(AppendToFile(joined, ""));
  // The length is given because a plain literal would end at the zero byte; the result must be
  // five bytes, not four.
  EXPECT_TRUE(AppendToFile(joined, std::string("d\0", 2)));
  EXPECT_EQ(Content(joined), std::string("abcd\0", 5));
}

TEST_F(FilesTest, AppendToMissingFileCreatesNothing) {
  const Text missing = At("missing.m4s");
  EXPECT_FALSE(AppendToFile(missing, "abc"));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(FilesTest, ExistsForFilesAndFolders) {
  std::ofstream(At("file")).close();
  struct Case {
    Text path;
    bool exists;
  };
  const Case cases[] = {
      {.path = At("file"), .exists = true},           {.path = folder_.path(), .exists = true},
      {.path = folder_.path() + "/", .exists = true}, {.path = At("none"), .exists = false},
      {.path = At("file/inside"), .exists = false},   {.path = "", .exists = false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

TEST_F(FilesTest, ChineseNamesAreUtf8OnDisk) {
  const Text name = Cp936(u8"合成视频-第1话.mp4");
  const Text path = At(name);
  // Built from the UTF-8 literal without NativePath, so it is an independent expectation for the
  // conversion.
  const std::string onDisk =
      folder_.path() + "/" + reinterpret_cast<const char*>(u8"合成视频-第1话.mp4");
  EXPECT_EQ(NativePath(path), onDisk);

  ASSERT_TRUE(WriteWholeFile(path, "12345"));
  EXPECT_EQ(Content(onDisk), "12345");
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(FileSize(path), 5u);
  EXPECT_TRUE(AppendToFile(path, "67"));
  EXPECT_EQ(ReadWholeFile(path), std::optional<Bytes>("1234567"));
  EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_FALSE(std::filesystem::exists(onDisk));
}

TEST_F(FilesTest, WholeFileWriteReplacesAndReadGivesBytesBack) {
  const Text path = At("part1");
  Bytes bytes;
  // As 7 is odd, i * 7 runs through all 256 byte values, zero and line ends included, so any text
  // handling or stop at a zero would show.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  EXPECT_EQ(ReadWholeFile(path), bytes);
  // Shorter than what is there: a write that did not truncate would leave the old tail behind.
  ASSERT_TRUE(WriteWholeFile(path, "short"));
  EXPECT_EQ(ReadWholeFile(path), std::optional<Bytes>("short"));
  ASSERT_TRUE(WriteWholeFile(path, ""));
  EXPECT_EQ(FileSize(path), 0u);
}

TEST_F(FilesTest, MissingFilesGiveNeutralAnswers) {
  const Text missing = At("none");
  EXPECT_EQ(ReadWholeFile(missing), std::nullopt);
  EXPECT_EQ(FileSize(missing), std::nullopt);
  EXPECT_FALSE(DeleteFileAt(missing));
  EXPECT_EQ(ReadWholeFile(folder_.path()), std::nullopt);
  // Writing creates the file but not its parent folder.
  EXPECT_FALSE(WriteWholeFile(At("none/inside"), "x"));
}

TEST_F(FilesTest, MakeSureDirectoryPathExistsCreatesEveryLevel) {
  const Text cache = Cp936(u8"缓存");
  struct Case {
    Text path;
    std::string created;  // UTF-8, relative to the folder
  };
  // The last level becomes a folder with or without a closing slash, and a path that already
  // exists counts as success.
  const Case cases[] = {
      {At("a/b/c/"), "a/b/c"},
      {At("d/e"), "d/e"},
      {At("a/b/c/"), "a/b/c"},  // already there
      {At(cache + "/" + cache + "/"), std::string(reinterpret_cast<const char*>(u8"缓存/缓存"))},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(MakeSureDirectoryPathExists(c.path)) << c.path;
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() + "/" + c.created)) << c.created;
  }
  // A plain file in the way is a failure, whether it stands in the middle of the path or at its
  // end.
  std::ofstream(At("file")).close();
  EXPECT_FALSE(MakeSureDirectoryPathExists(At("file/sub/")));
  EXPECT_FALSE(MakeSureDirectoryPathExists(At("file")));
}

TEST(ProgramDirectoryTest, IsTheFolderOfTheRunningExecutable) {
  // Paths compare element by element without a look at the disk, so a closing slash on just one
  // side would make them differ.
  EXPECT_EQ(std::filesystem::path(ProgramDirectory()),
            std::filesystem::path(test::build_paths::kTestBinaryDir));
}

}  // namespace
}  // namespace bv
