// Checked work-file operations: every failure names the file and the cause, leaves
// no half-written file, and a symbolic link is never followed.
#include "util/work_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "temp_folder.h"
#include "util/files.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, the same as an empty one, so the checks compare
// with known content or size.
std::string Content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WorkFilesTest, WritesNeverFollowALinkAndSayWhatFailed) {
  test::TempFolder folder;
  const fs::path root = folder.path();
  std::ofstream(root / "elsewhere") << "keep";
  // The link leads to an existing, writable file, so a write that followed it would succeed and
  // replace "keep".
  fs::create_symlink(root / "elsewhere", root / "planted");
  const FileOutcome planted = WriteWorkFile((root / "planted").string(), "evil");
  EXPECT_FALSE(planted);
  EXPECT_EQ(planted.path, (root / "planted").string());
  // ELOOP is what open() reports for a symbolic link under O_NOFOLLOW.
  EXPECT_EQ(planted.error, ELOOP);
  EXPECT_FALSE(planted.cause.empty());
  EXPECT_EQ(Content(root / "elsewhere"), "keep");

  // The folder "no" does not exist, and the write must fail with ENOENT rather than create it.
  const FileOutcome missingFolder = WriteWorkFile((root / "no" / "part").string(), "x");
  EXPECT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error, ENOENT);

  EXPECT_TRUE(WriteWorkFile((root / "part").string(), "data"));
  EXPECT_EQ(Content(root / "part"), "data");
}

TEST(WorkFilesTest, JoinCountsOnlyWithEveryPartAndTheProbedSize) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // contents; "<missing>" and "<link>" stand for no file
    std::uint64_t expected;
    bool ok;
  };
  // The sizes add up to 3+2+1=6 in the whole case, 3+2=5 when shorter and 3+2+2=7 when longer. In
  // the link case "abc" and the link's target "def" also make 6, so the size check alone would
  // accept it; the link itself has to be refused.
  const Case cases[] = {
      {"whole", {"abc", "de", "f"}, 6, true},
      {"no parts, nothing expected", {}, 0, true},
      {"a part is missing", {"abc", "<missing>", "f"}, 6, false},
      {"shorter than probed", {"abc", "de"}, 6, false},
      {"longer than probed", {"abc", "de", "fg"}, 6, false},
      {"a part is a link", {"abc", "<link>"}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const fs::path root = folder.path();
    std::ofstream(root / "target") << "def";
    std::vector<Text> paths;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const fs::path part = root / ("part" + std::to_string(i));
      if (c.parts[i] == "<link>")
        fs::create_symlink(root / "target", part);
      else if (c.parts[i] != "<missing>")
        std::ofstream(part) << c.parts[i];
      // A missing part is listed all the same, so the join meets a path with no file behind it.
      paths.push_back(part.string());
    }
    const Text joined = (root / "joined").string();
    const FileOutcome outcome = JoinWorkFiles(paths, joined, c.expected);
    EXPECT_EQ(static_cast<bool>(outcome), c.ok);
    if (c.ok) {
      EXPECT_EQ(Content(root / "joined").size(), c.expected);
      // A successful join uses up its parts; only the joined file remains.
      for (const Text& part : paths) EXPECT_FALSE(FileExists(part)) << part;
    } else {
      EXPECT_FALSE(outcome.path.empty());
      EXPECT_FALSE(outcome.cause.empty());
      // A failed join leaves no partial result, even when some parts were readable, such as "abc"
      // before the missing one.
      EXPECT_FALSE(fs::exists(root / "joined"));
      // The parts stay for a later try.
      for (std::size_t i = 0; i < c.parts.size(); ++i) {
        if (c.parts[i] != "<missing>") {
          // symlink_status looks at the entry itself, so a part that is a link counts as kept only
          // if the link is still there.
          EXPECT_TRUE(fs::exists(fs::symlink_status(paths[i])));
        }
      }
    }
  }
  // The joined file itself is never written through a link.
  test::TempFolder folder;
  const fs::path root = folder.path();
  std::ofstream(root / "elsewhere") << "keep";
  std::ofstream(root / "part") << "abc";
  fs::create_symlink(root / "elsewhere", root / "joined");
  // The part holds exactly the 3 bytes expected, so the link at the destination is the only reason
  // left to fail.
  EXPECT_FALSE(JoinWorkFiles({(root / "part").string()}, (root / "joined").string(), 3));
  EXPECT_EQ(Content(root / "elsewhere"), "keep");
}

}  // namespace
}  // namespace bv
