// ffmpeg and the player beside the program are run only when nobody but the user
// (or root) can have changed them; otherwise the ones on PATH are taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "download/merge_finish.h"
#include "download/mp4_check.h"
#include "net/code_pages.h"
#include "temp_folder.h"
#include "util/files.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder that plays the program's own folder, with the tools laid out
// below it.
class ToolPathTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. With an empty root the tool paths
  // would be relative, and the remove_all in the test would delete folders in the current
  // directory.
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  test::TempFolder temp_;
  // Initialised from temp_, so it must stay declared after it: members are built in the order of
  // declaration.
  const fs::path root_ = temp_.path();
};

TEST_F(ToolPathTest, BundledProgramsOnlyWhenNobodyElseCanWriteThem) {
  enum class Shape { Missing, File, Folder };
  struct Case {
    const char* name;
    Shape shape;
    fs::perms perms;
    std::optional<uid_t> owner;  // another user's file (needs root to make)
    bool bundled;
  };
  using P = fs::perms;
  // This is mode 0755. The two "may write" cases add a single write bit to it, so that bit alone
  // turns the expected result.
  const P rwxr_xr_x =
      P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  const Case cases[] = {
      {.name = "missing",
       .shape = Shape::Missing,
       .perms = P::none,
       .owner = std::nullopt,
       .bundled = false},
      {.name = "owner only",
       .shape = Shape::File,
       .perms = P::owner_all,
       .owner = std::nullopt,
       .bundled = true},
      {.name = "read and run for all",
       .shape = Shape::File,
       .perms = rwxr_xr_x,
       .owner = std::nullopt,
       .bundled = true},
      {.name = "group may write",
       .shape = Shape::File,
       .perms = rwxr_xr_x | P::group_write,
       .owner = std::nullopt,
       .bundled = false},
      {.name = "others may write",
       .shape = Shape::File,
       .perms = rwxr_xr_x | P::others_write,
       .owner = std::nullopt,
       .bundled = false},
      {.name = "a folder",
       .shape = Shape::Folder,
       .perms = P::owner_all,
       .owner = std::nullopt,
       .bundled = false},
      {.name = "another user's",
       .shape = Shape::File,
       .perms = rwxr_xr_x,
       .owner = uid_t{54321},
       .bundled = false},
  };
  const Text folder = Utf8ToAnsi(root_.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root can give a file away; another user's file cannot be made otherwise.
    if (c.owner && ::geteuid() != 0) continue;
    // Both tools get the same shape, rights and owner, so one expected value serves for
    // MediaToolPath and PlayerPath.
    for (const char* tool : {"ffmpeg/ffmpeg", "player/player"}) {
      const fs::path path = root_ / tool;
      // Clears what the case before left. Otherwise the folder made at the tool's path by "a
      // folder" would still be there when "another user's" wants to create a file.
      fs::remove_all(path.parent_path());
      fs::create_directories(path.parent_path());
      if (c.shape == Shape::File) std::ofstream(path) << "#!/bin/sh\n";
      if (c.shape == Shape::Folder) fs::create_directory(path);
      // Sets the whole mode explicitly, since the mode of a newly created file depends on the
      // umask of whoever runs the tests.
      if (c.shape != Shape::Missing) fs::permissions(path, c.perms);
      if (c.owner) {
        // A group of -1 tells chown to leave the group as it is, so only the owner changes.
        ASSERT_EQ(::chown(path.c_str(), *c.owner, static_cast<gid_t>(-1)), 0);
      }
    }
    // A refused tool gives a bare name without a folder: ffmpeg for merging, and xdg-open in place
    // of the player.
    EXPECT_EQ(MediaToolPath(folder), c.bundled ? folder + "/ffmpeg/ffmpeg" : Text("ffmpeg"));
    EXPECT_EQ(PlayerPath(folder), c.bundled ? folder + "/player/player" : Text("xdg-open"));
  }
}

// The concat list names each piece by its name alone, quoted so that nothing in
// a name can end the quote; ffmpeg takes them from the list's folder.
TEST(ConcatListTest, NamesArePlainAndQuoted) {
  // The folder "/w/a b" with its space disappears from the list; only the last part of each path
  // is written.
  EXPECT_EQ(ConcatList({"/w/a b/d.m4s", "/w/a b/d_2.m4s"}),
            "ffconcat version 1.0\nfile 'd.m4s'\nfile 'd_2.m4s'\n");
  // A quote can't be escaped inside single quotes, so it's becomes 'it'\''s': the quote is closed,
  // an escaped one is written, and a new one is opened.
  EXPECT_EQ(ConcatList({"/w/it's.m4s"}), "ffconcat version 1.0\nfile 'it'\\''s.m4s'\n");
  // "-safe 0" makes ffmpeg's concat reader accept file names it would otherwise refuse, and "-c
  // copy" joins the streams without encoding them again.
  EXPECT_EQ(ConcatArguments("/w/l.ffconcat", "/o/.x.part.mp4"),
            (std::vector<Text>{"-f", "concat", "-safe", "0", "-i", "/w/l.ffconcat", "-c", "copy",
                               "/o/.x.part.mp4"}));
}

// What ffmpeg leaves when it could not write its trailer is no whole MP4, even
// when it ended with status 0.
TEST(Mp4CheckTest, OnlyAWholeChainOfBoxesWithItsIndexCounts) {
  // Builds one MP4 box: a 32-bit big-endian length, four letters of type, then the payload. The
  // length counts its own eight header bytes, so the eight-byte payload of ftyp gives 16.
  const auto box = [](const std::string& type, const std::string& payload) {
    const std::uint32_t length = static_cast<std::uint32_t>(8 + payload.size());
    std::string bytes = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                         static_cast<char>(length >> 8), static_cast<char>(length)};
    return bytes + type + payload;
  };
  const std::string ftyp = box("ftyp", "isom0000"), mdat = box("mdat", std::string(40, 'm')),
                    moov = box("moov", box("mvhd", std::string(20, 'v')));
  // A length of zero means that the box runs to the end of the file. The zeros come from a counted
  // string because a plain literal would end at the first one.
  const std::string toTheEnd = std::string(4, '\0') + "mdat" + "rest";
  struct Case {
    const char* name;
    std::string bytes;
    bool whole;
  };
  // The boxes are 16 (ftyp), 48 (mdat) and 36 (moov) bytes long. "Cut in the index" keeps 16 + 48
  // + 20 = 84 of 100 bytes, so moov claims 36 and has 20. A size of 7 is less than the box's own
  // header, so no next box can follow from it.
  const Case cases[] = {
      {.name = "as ffmpeg writes it", .bytes = ftyp + box("free", "") + mdat + moov, .whole = true},
      {.name = "the last box to the end", .bytes = ftyp + moov + toTheEnd, .whole = true},
      {.name = "no index: the trailer never came", .bytes = ftyp + mdat, .whole = false},
      {.name = "cut in the index",
       .bytes = (ftyp + mdat + moov).substr(0, ftyp.size() + mdat.size() + 20),
       .whole = false},
      {.name = "cut in a box header", .bytes = ftyp + mdat + moov.substr(0, 5), .whole = false},
      {.name = "no ftyp first", .bytes = moov + ftyp, .whole = false},
      {.name = "a box of size 7",
       .bytes = ftyp + std::string("\0\0\0\x07moov", 8) + moov,
       .whole = false},
      {.name = "nothing", .bytes = "", .whole = false},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    const Text path = folder.path() + "/out.mp4";
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    EXPECT_EQ(IsWholeMp4File(path), c.whole) << c.name;
  }
  // A file that doesn't exist counts as not whole, just like an empty one.
  EXPECT_FALSE(IsWholeMp4File(folder.path() + "/missing.mp4"));
}

}  // namespace
}  // namespace bv
