// ffmpeg and the player beside the program are run only when nobody but the user
// (or root) can have changed them; otherwise the ones on PATH are taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "download/merge_finish.h"
#include "net/code_pages.h"
#include "temp_folder.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

class ToolPathTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  test::TempFolder temp_;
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
  const P rwxr_xr_x =
      P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
  const Case cases[] = {
      {"missing", Shape::Missing, P::none, std::nullopt, false},
      {"owner only", Shape::File, P::owner_all, std::nullopt, true},
      {"read and run for all", Shape::File, rwxr_xr_x, std::nullopt, true},
      {"group may write", Shape::File, rwxr_xr_x | P::group_write, std::nullopt, false},
      {"others may write", Shape::File, rwxr_xr_x | P::others_write, std::nullopt, false},
      {"a folder", Shape::Folder, P::owner_all, std::nullopt, false},
      {"another user's", Shape::File, rwxr_xr_x, uid_t{54321}, false},
  };
  const Text folder = Utf8TextToAnsi(root_.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* tool : {"ffmpeg/ffmpeg", "player/player"}) {
      const fs::path path = root_ / tool;
      fs::remove_all(path.parent_path());
      fs::create_directories(path.parent_path());
      if (c.shape == Shape::File) std::ofstream(path) << "#!/bin/sh\n";
      if (c.shape == Shape::Folder) fs::create_directory(path);
      if (c.shape != Shape::Missing) fs::permissions(path, c.perms);
      if (c.owner && ::chown(path.c_str(), *c.owner, static_cast<gid_t>(-1)) != 0)
        continue;  // only root can give a file away
    }
    EXPECT_EQ(MediaToolPath(folder), c.bundled ? folder + "/ffmpeg/ffmpeg" : Text("ffmpeg"));
    EXPECT_EQ(PlayerPath(folder), c.bundled ? folder + "/player/player" : Text("xdg-open"));
  }
}

// The concat list names each piece by its name alone, quoted so that nothing in
// a name can end the quote; ffmpeg takes them from the list's folder.
TEST(ConcatListTest, NamesArePlainAndQuoted) {
  EXPECT_EQ(ConcatList({"/w/a b/d.m4s", "/w/a b/d_2.m4s"}),
            "ffconcat version 1.0\nfile 'd.m4s'\nfile 'd_2.m4s'\n");
  EXPECT_EQ(ConcatList({"/w/it's.m4s"}), "ffconcat version 1.0\nfile 'it'\\''s.m4s'\n");
  EXPECT_EQ(ConcatArguments("/w/l.ffconcat", "/o/.x.part.mp4"),
            (std::vector<Text>{"-f", "concat", "-safe", "0", "-i", "/w/l.ffconcat", "-c", "copy",
                               "/o/.x.part.mp4"}));
}

}  // namespace
}  // namespace bv
