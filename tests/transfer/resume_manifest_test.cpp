// The manifest that lets a job go on, read back the way a later run reads it: what
// an interrupted writer leaves, and what belongs to another job or stream; and the
// stream's file it describes.
#include "transfer/resume_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "transfer/stream_file.h"
#include "temp_folder.h"
#include "util/files.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

class ResumeManifestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  test::TempFolder temp_;
  const fs::path root_ = temp_.path();
  const Text folder_ = temp_.path() + "/";
  const ResumeKey key_{"video 1abc p1", "80", "dash hev1 mp4a"};
};

TEST_F(ResumeManifestTest, OnlyWholeRecordsOfTheSameJobAndStreamCount) {
  struct Case {
    const char* name;
    std::string appended;  // after what the first run wrote
    ResumeKey key;
    Text identity;
    std::int64_t total;
    RangeChecksums recorded;
  };
  const ResumeKey otherQuality{key_.item, "64", key_.codec};
  const RangeChecksums written = {{1, 0x0badf00d}, {2, 0}, {4, 0xffffffff}};
  const Case cases[] = {
      {"as written", "", key_, "/v/1.m4s", 5000000, written},
      {"a torn last line", "in video 3 0000", key_, "/v/1.m4s", 5000000, written},
      {"lines of no meaning",
       "in video x 00000000\nin nothing 3 00000000\nin video -1 00000000\n"
       "in video 5 0000000g\nin video 6 123456789\nin video 7 -1234567\n",
       key_,
       "/v/1.m4s",
       5000000,
       written},
      // A range recorded without a checksum (an older run's) cannot be checked.
      {"a range without its checksum", "in video 3\n", key_, "/v/1.m4s", 5000000, written},
      {"another quality", "", otherQuality, "/v/1.m4s", 5000000, {}},
      {"another total", "", key_, "/v/1.m4s", 5000001, {}},
      {"another stream", "", key_, "/v/2.m4s", 5000000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ResumeManifest first(folder_, key_);
      ASSERT_TRUE(first.BeginStream(StreamStage::Video, "/v/1.m4s", 5000000, {{1, 0x0badf00d}}));
      ASSERT_TRUE(first.MarkInPlace(StreamStage::Video, 2, 0));
      ASSERT_TRUE(first.MarkInPlace(StreamStage::Video, 4, 0xffffffff));
      EXPECT_TRUE(first.AnyInPlace());
    }
    std::ofstream(root_ / "resume.txt", std::ios::app) << c.appended;
    ResumeManifest later(folder_, c.key);
    EXPECT_EQ(later.Recorded(StreamStage::Video, c.identity, c.total), c.recorded);
    EXPECT_TRUE(later.Recorded(StreamStage::Audio, c.identity, c.total).empty());
    later.Remove();
    EXPECT_FALSE(fs::exists(root_ / "resume.txt"));
  }
}

TEST_F(ResumeManifestTest, StreamFileKeepsOnlyBytesOfItsTotalAndNeverFollowsALink) {
  const Text path = folder_ + "stream.m4s";
  std::ofstream(root_ / "stream.m4s") << "abcdef";
  struct Case {
    std::int64_t total;
    bool keep;
    std::string after;  // the file's bytes once opened
  };
  const Case cases[] = {
      {6, true, "abcdef"},
      {6, false, std::string(6, '\0')},
      {4, true, std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    std::ofstream(root_ / "stream.m4s", std::ios::trunc) << "abcdef";
    FileOutcome failure;
    std::optional<StreamFile> file = StreamFile::Open(path, c.total, c.keep, failure);
    ASSERT_TRUE(file) << failure.cause;
    EXPECT_EQ(file->KeptBytes(), c.after == "abcdef");
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadWholeFile(path), c.after);
  }
  // Written at their offsets, in any order; checksums read back as written.
  FileOutcome failure;
  std::optional<StreamFile> file = StreamFile::Open(path, 6, false, failure);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->WriteAt(3, "def"));
  EXPECT_EQ(file->ChecksumAt(0, 3), ExtendChecksum(0, std::string(3, '\0')));
  EXPECT_TRUE(file->WriteAt(0, "abc"));
  EXPECT_EQ(file->ChecksumAt(0, 6), ExtendChecksum(ExtendChecksum(0, "abc"), "def"));
  EXPECT_EQ(ExtendChecksum(0, "abcdef"), 0x4b8e39efu);  // the standard CRC-32
  EXPECT_EQ(file->ChecksumAt(3, 3), ExtendChecksum(0, "def"));
  EXPECT_EQ(file->ChecksumAt(4, 3), std::nullopt);  // past the end
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadWholeFile(path), "abcdef");

  fs::remove(root_ / "stream.m4s");
  fs::create_symlink(root_ / "elsewhere", root_ / "stream.m4s");
  EXPECT_FALSE(StreamFile::Open(path, 6, false, failure));
  EXPECT_EQ(failure.path, path);
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

}  // namespace
}  // namespace bv
