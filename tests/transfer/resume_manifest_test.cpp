// The manifest that lets a job go on, read back the way a later run reads it: what
// an interrupted writer leaves, and what belongs to another job or stream; and the
// stream's file it describes.
#include "transfer/resume_manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "temp_folder.h"
#include "transfer/range_plan.h"
#include "transfer/stream_file.h"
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
      {.name = "as written",
       .appended = "",
       .key = key_,
       .identity = "/v/1.m4s",
       .total = 5000000,
       .recorded = written},
      {.name = "a torn last line",
       .appended = "in video 3 0000",
       .key = key_,
       .identity = "/v/1.m4s",
       .total = 5000000,
       .recorded = written},
      {.name = "lines of no meaning",
       .appended = "in video x 00000000\nin nothing 3 00000000\nin video -1 00000000\n"
                   "in video 5 0000000g\nin video 6 123456789\nin video 7 -1234567\n",
       .key = key_,
       .identity = "/v/1.m4s",
       .total = 5000000,
       .recorded = written},
      // A range recorded without a checksum (an older run's) cannot be checked.
      {.name = "a range without its checksum",
       .appended = "in video 3\n",
       .key = key_,
       .identity = "/v/1.m4s",
       .total = 5000000,
       .recorded = written},
      {.name = "another quality",
       .appended = "",
       .key = otherQuality,
       .identity = "/v/1.m4s",
       .total = 5000000,
       .recorded = {}},
      {.name = "another total",
       .appended = "",
       .key = key_,
       .identity = "/v/1.m4s",
       .total = 5000001,
       .recorded = {}},
      {.name = "another stream",
       .appended = "",
       .key = key_,
       .identity = "/v/2.m4s",
       .total = 5000000,
       .recorded = {}},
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

// A video in several pieces records each under a name of its own; a manifest of a
// program that knew only "video" and "audio" (the same lines) reads as before.
TEST_F(ResumeManifestTest, PiecesHaveRecordsOfTheirOwnBesideThoseOfEarlierRuns) {
  std::ofstream(root_ / "resume.txt")
      << "bvsave-resume 2\nitem video%201abc%20p1\nquality 80\ncodec dash%20hev1%20mp4a\n"
         "stream video /v/1.flv 3000000\nin video 1 0badf00d\nin video 2 00000001\n"
         "stream audio /a/1.m4s 900\nin audio 1 ffffffff\n";
  {
    ResumeManifest earlier(folder_, key_);
    EXPECT_EQ(earlier.Recorded(StreamStage::Video, "/v/1.flv", 3000000),
              (RangeChecksums{{1, 0x0badf00d}, {2, 1}}));
    EXPECT_EQ(earlier.Recorded("video", "/v/1.flv", 3000000).size(), 2u);
    EXPECT_EQ(earlier.Recorded(StreamStage::Audio, "/a/1.m4s", 900).size(), 1u);
    // Piece 2 goes on beside them.
    ASSERT_TRUE(earlier.BeginStream(StreamRecordName(StreamStage::Video, 2), "/v/2.flv", 5000, {}));
    ASSERT_TRUE(earlier.MarkInPlace("video-2", 1, 7));
    EXPECT_FALSE(earlier.BeginStream("no name", "/v/3.flv", 5000, {}));
  }
  ResumeManifest later(folder_, key_);
  EXPECT_EQ(later.Recorded("video", "/v/1.flv", 3000000).size(), 2u);
  EXPECT_EQ(later.Recorded("video-2", "/v/2.flv", 5000), (RangeChecksums{{1, 7}}));
  EXPECT_TRUE(later.Recorded("video-3", "/v/2.flv", 5000).empty());
  EXPECT_TRUE(later.HasRanges("audio"));
  later.Remove();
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
      {.total = 6, .keep = true, .after = "abcdef"},
      {.total = 6, .keep = false, .after = std::string(6, '\0')},
      {.total = 4, .keep = true, .after = std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    std::ofstream(root_ / "stream.m4s", std::ios::trunc) << "abcdef";
    Result<StreamFile> file = StreamFile::Open(path, c.total, c.keep);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->KeptBytes(), c.after == "abcdef");
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(ReadWholeFile(path), c.after);
  }
  // Written at their offsets, in any order; checksums read back as written.
  Result<StreamFile> file = StreamFile::Open(path, 6, false);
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

  // A stream left for a later run gives back what it reserved beyond its ranges in
  // place, and keeps its size and those ranges.
  {
    const RangePlan plan = PlanRanges(3 * kRangeSize);
    const std::string range1(static_cast<std::size_t>(kRangeSize) + 1, 'x');
    Result<StreamFile> reserved = StreamFile::Open(path, plan.total, false);
    ASSERT_TRUE(reserved);
    ASSERT_TRUE(reserved->WriteAt(0, range1));
    reserved->ReleaseAllBut(plan, {{1, ExtendChecksum(0, range1)}});
    EXPECT_EQ(reserved->ChecksumAt(0, kRangeSize + 1), ExtendChecksum(0, range1));
    EXPECT_TRUE(reserved->Close());
    struct stat info {};
    ASSERT_EQ(::stat(root_.string().append("/stream.m4s").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, plan.total);
    // Range 1 and at most a block or two of the file system's beyond it.
    EXPECT_LE(static_cast<std::int64_t>(info.st_blocks) * 512, kRangeSize + 1 + 64 * 1024);
  }

  fs::remove(root_ / "stream.m4s");
  fs::create_symlink(root_ / "elsewhere", root_ / "stream.m4s");
  const Result<StreamFile> throughLink = StreamFile::Open(path, 6, false);
  ASSERT_FALSE(throughLink);
  EXPECT_EQ(throughLink.error().path, path);
  EXPECT_EQ(throughLink.error().kind, FailureKind::Disk);
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

}  // namespace
}  // namespace bv
