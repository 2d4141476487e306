// bvsave-cli installed where it cannot write (its folder read-only, as under /usr):
// a whole get against the fake site ends with the MP4 in $XDG_VIDEOS_DIR/bvsave,
// its work files under $XDG_CACHE_HOME/bvsave, and nothing written anywhere else.
// The get also starts the sweep of work folders left behind there.
//
// The program runs as a user without rights to its folder: as root (which chmod
// does not stop), under setpriv as the unprivileged user "nobody".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "build_paths.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "spawn_program.h"
#include "test_text.h"
#include "util/file_lock.h"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Work folders below the cache as the sweep finds them: named by a digest.
const std::string kStale(32, 'a');   // untouched for 8 days: left behind
const std::string kFresh(32, 'b');   // a day old: may still be resumed
const std::string kLocked(32, 'c');  // a month old, but a running job holds it

class ReadOnlyFolderTest : public DownloadTest {
 protected:
  ReadOnlyFolderTest() {
    fs::permissions(programDir, fs::perms(0755));
    fs::create_directories(Program());
    fs::copy_file(build_paths::kCliProgram, Program() / "bvsave-cli");
    for (const char* folder : {"videos", "cache/bvsave", "config"})
      fs::create_directories(Home() / folder);
    VideoItem video;
    video.id = "1good";
    video.cid = "5005";
    video.title = U8(u8"好 视频");
    video.playInfoByQuality = {{80, DashPlayInfo(80)}};
    site.AddVideo(video);
  }
  ~ReadOnlyFolderTest() override {
    // Writable again, so the fixture can remove it.
    fs::permissions(Program(), fs::perms(0755));
  }

  fs::path Program() const { return programDir / "program"; }
  fs::path Home() const { return programDir / "home"; }
  fs::path Cache() const { return Home() / "cache" / "bvsave"; }

  // A work folder with one part in it, last changed `age` ago.
  void LeaveWorkFolder(const std::string& name, std::chrono::hours age) {
    fs::create_directories(Cache() / name);
    std::ofstream(Cache() / name / "part_001.m4s") << "bytes";
    fs::last_write_time(Cache() / name, fs::file_time_type::clock::now() - age);
  }

  // Runs the copy in Program() with the user's folders in Home(); its exit status.
  int RunCli(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
      argv = {kSetpriv, "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
              "--clear-groups", "--"};
    }
    argv.push_back((Program() / "bvsave-cli").string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"PATH=" + std::string(std::getenv("PATH")),
                                            "HOME=" + Home().string(),
                                            "XDG_CONFIG_HOME=" + (Home() / "config").string(),
                                            "XDG_CACHE_HOME=" + (Home() / "cache").string(),
                                            "XDG_VIDEOS_DIR=" + (Home() / "videos").string(),
                                            "BVSAVE_SITE_ORIGIN=" + site.origin(),
                                            "BVSAVE_API_ORIGIN=" + site.origin(),
                                            "BVSAVE_SESSDATA=sess%2Cdata"};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name))
        environment.push_back(name + ("=" + std::string(value)));
    ChildStreams streams;
    streams.errFile = (programDir / "stderr.txt").string();
    return WaitForExit(SpawnProgram(argv, environment, streams));
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Every file below `folder` (not the folders), relative to it.
  static std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
  }
};

TEST_F(ReadOnlyFolderTest, AWholeGetWritesOnlyToTheUsersFolders) {
  if (::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0)
    GTEST_SKIP() << "running as root without setpriv to give up the rights";
  LeaveWorkFolder(kStale, std::chrono::hours(8 * 24));
  LeaveWorkFolder(kFresh, std::chrono::hours(24));
  LeaveWorkFolder(kLocked, std::chrono::hours(30 * 24));
  const Result<FileLock> held =
      FileLock::TryLock(Utf8ToAnsi((Cache() / kLocked).string()) + ".lock");
  ASSERT_TRUE(held);
  if (::geteuid() == 0) {
    // The user's own folders belong to the user the program runs as.
    for (const auto& entry : fs::recursive_directory_iterator(Home()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    ASSERT_EQ(::chown(Home().c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(Program(), fs::perms(0555));

  EXPECT_EQ(RunCli({"get", "-q", "BV1good"}), 0) << ReadFile(programDir / "stderr.txt");

  const std::string output = "videos/bvsave/" + U8(u8"好 视频.mp4");
  // Nothing but the finished file and the history that records it in the user's
  // folders, and the work folders the sweep had to leave: the job's own work files
  // are gone with it.
  EXPECT_EQ(FilesBelow(Home()),
            (std::set<std::string>{
                output, ".local/share/bvsave/bvsave.db", "cache/bvsave/" + kFresh + "/part_001.m4s",
                "cache/bvsave/" + kLocked + "/part_001.m4s", "cache/bvsave/" + kLocked + ".lock"}));
  EXPECT_EQ(FilesBelow(Program()), std::set<std::string>{"bvsave-cli"});
  EXPECT_EQ(Probe(Home() / output).codecs, (std::vector<std::string>{"hevc", "aac"}));
  // The job fetched its streams, so its work files had a place to go.
  EXPECT_FALSE(content.RequestsTo(kHevcPath).empty());
}

}  // namespace
}  // namespace bv::test
