// Where work files and videos go: beside the program while its folder can be
// written, else in the user's cache and video folders; DownloadFolder wins for
// videos. A whole job follows the choice.
#include "download/job_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

// ResolveJobFolders as a user who cannot write `programDirectory`: root may write
// anywhere, so a child process gives its rights up first.
std::optional<JobFolders> ResolveAsOtherUser(const Settings& settings) {
  // After the fork the child has its own copy of memory, so its answer can only come back through
  // this pipe.
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  // The child leaves through _exit on every path, so it never returns into the test runner or runs
  // the fixture's destructors, which would clean up files the parent still uses.
  if (child == 0) {
    ::close(out[0]);
    // The group goes first, because once the user id is no longer root the process may not change
    // its group. A run that is not root skips this and relies on the folder's permissions alone.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    // The child inherits the environment as it was at the fork, so variables set by the test count
    // here too.
    const JobFolders folders = ResolveJobFolders(settings);
    const std::string text = folders.cache + "\n" + folders.output;
    ::_exit(::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reading ends when no write end is left open, which is why the parent closes its own copy
  // first; otherwise this loop would wait forever.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(out[0]);
  // Waiting only after the pipe is drained means the child can never be stuck on a full pipe while
  // the parent waits for it.
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit 2 means the rights could not be given up and 3 a short write; both give nullopt, so the
  // caller's assertion fails instead of comparing half an answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // Status 0 proves the whole text arrived, so the separator is there: the cache folder stands
  // before it, the output folder after it.
  const auto newline = text.find('\n');
  return JobFolders{text.substr(0, newline), text.substr(newline + 1)};
}

// Environment variables set for one test, restored afterwards.
class ScopedEnvironment {
 public:
  // Passing nullopt removes the variable, which is not the same as setting it to an empty string.
  void Set(const char* name, const std::optional<std::string>& value) {
    // Only the first Set of a name saves the old value; a second one would otherwise record the
    // test's own value and restore that.
    if (!saved_.contains(name)) {
      // The value is copied into a string at once, since the pointer from getenv may not survive
      // the setenv below.
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  // A name present with nullopt was not set before, so the destructor unsets it.
  std::map<std::string, std::optional<std::string>> saved_;
};

class JobFoldersTest : public DownloadTest {};

TEST_F(JobFoldersTest, ProgramFolderWhenWritableElseTheUsersFolders) {
  const std::string home = (programDir / "home").string();
  const std::string program = (programDir / "app").string();
  fs::create_directories(program);
  struct Case {
    const char* name;
    // Chooses both the folder's permissions and which process resolves the folders.
    bool writable;
    std::optional<std::string> xdgCache, xdgVideos;
    std::string downloadFolder;
    std::string cache, output;
  };
  const Case cases[] = {
      {.name = "writable",
       .writable = true,
       .xdgCache = "/x/cache",
       .xdgVideos = "/x/videos",
       .downloadFolder = "",
       .cache = program + "/cache/",
       .output = program + "/moive/"},
      {.name = "writable, own download folder",
       .writable = true,
       .xdgCache = std::nullopt,
       .xdgVideos = std::nullopt,
       .downloadFolder = "/dl",
       .cache = program + "/cache/",
       .output = "/dl/"},
      {.name = "read-only, XDG folders",
       .writable = false,
       .xdgCache = "/x/cache",
       .xdgVideos = "/x/videos",
       .downloadFolder = "",
       .cache = "/x/cache/bvsave/",
       .output = "/x/videos/bvsave/"},
      {.name = "read-only, home folders",
       .writable = false,
       .xdgCache = std::nullopt,
       .xdgVideos = std::nullopt,
       .downloadFolder = "",
       .cache = home + "/.cache/bvsave/",
       .output = home + "/Videos/bvsave/"},
      {.name = "read-only, relative XDG ignored",
       .writable = false,
       .xdgCache = "rel",
       .xdgVideos = "rel",
       .downloadFolder = "",
       .cache = home + "/.cache/bvsave/",
       .output = home + "/Videos/bvsave/"},
      {.name = "read-only, own download folder",
       .writable = false,
       .xdgCache = "/x/cache",
       .xdgVideos = std::nullopt,
       .downloadFolder = "/dl",
       .cache = "/x/cache/bvsave/",
       .output = "/dl/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case starts from the original environment and not from the
    // previous case's variables.
    ScopedEnvironment environment;
    environment.Set("HOME", home);
    environment.Set("XDG_CACHE_HOME", c.xdgCache);
    environment.Set("XDG_VIDEOS_DIR", c.xdgVideos);
    // The read-only mode keeps read and search rights for others, because the child may run as a
    // user who neither owns the folder nor shares its group.
    fs::permissions(program, c.writable ? fs::perms::all
                                        : fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    Settings settings;
    settings.programDirectory = program;
    settings.downloadFolder = c.downloadFolder;
    // Read-only cases go through the child, since root ignores the permission bits and would find
    // the folder writable.
    const std::optional<JobFolders> folders =
        c.writable ? ResolveJobFolders(settings) : ResolveAsOtherUser(settings);
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->cache, c.cache);
    EXPECT_EQ(folders->output, c.output);
  }
  // The last case leaves the folder read-only, which would keep an ordinary user from adding or
  // removing anything in it.
  fs::permissions(program, fs::perms::all);
}

// The prefix is compared by whole path components after the path is normalised:
// /home/u/bvsave/../../../usr/bin climbs three levels to / and ends in /usr/bin, so it counts,
// while /usrlocal/bin merely starts with the same letters. Relative and empty paths never count.
TEST(SystemPrefixTest, PackagesAndInstallersFoldersOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/opt/bvsave/bin", true},
      {"/usr", true},
      {"/opt", true},
      {"//usr/bin", true},
      {"/usr/./bin/", true},
      {"/home/u/bvsave/../../../usr/bin", true},
      {"/usrlocal/bin", false},
      {"/optical/bvsave", false},
      {"/home/u/usr/bin", false},
      {"/tmp/opt/bvsave", false},
      {"usr/bin", false},
      {"/home/u/bvsave", false},
      {"/", false},
      {"", false},
  };
  for (const auto& [folder, system] : cases)
    EXPECT_EQ(IsUnderSystemPrefix(folder), system) << folder;
}

// An installed program uses the user's folders whoever runs it: root may write
// into /usr/bin, and must not find a moive/ there after a cron job. Nothing is
// written to find this out.
TEST_F(JobFoldersTest, InstalledUnderASystemPrefixTheUsersFoldersEvenForRoot) {
  const std::string home = (programDir / "home").string();
  for (const char* installed : {"/usr/bin", "/usr/local/bin"}) {
    SCOPED_TRACE(installed);
    ScopedEnvironment environment;
    environment.Set("HOME", home);
    environment.Set("XDG_CACHE_HOME", std::nullopt);
    environment.Set("XDG_VIDEOS_DIR", std::nullopt);
    Settings settings;
    settings.programDirectory = installed;
    // Resolved directly in this process, without the child, so the result has to hold even when
    // the tests run as root.
    const JobFolders folders = ResolveJobFolders(settings);
    EXPECT_EQ(folders.cache, home + "/.cache/bvsave/");
    EXPECT_EQ(folders.output, home + "/Videos/bvsave/");
    // The download folder replaces only the place for videos, here as for a program in a writable
    // folder.
    settings.downloadFolder = "/dl";
    EXPECT_EQ(ResolveJobFolders(settings).output, "/dl/");
  }
}

TEST_F(JobFoldersTest, JobSavesIntoTheDownloadFolder) {
  // Answering no keeps the closing question from starting a player.
  observer.SetYesNoAnswer(false);
  VideoItem item;
  item.id = "1dl";
  item.cid = "5005";
  item.title = "saved";
  item.playInfoByQuality = {{64, DashPlayInfo(64)}};
  site.AddVideo(item);
  const fs::path downloads = programDir / "my videos";
  // The setting holds text in the program's code page, not UTF-8, so the path is converted, as is
  // the one expected in the status below.
  state.settings.downloadFolder = Utf8ToAnsi(downloads.string());
  PrepareRequest("1dl", 1, 1);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
  EXPECT_EQ(observer.StatusTexts().back(),
            Texts().downloadDoneFolder + Utf8ToAnsi((downloads / "saved.mp4").string()));
  EXPECT_EQ(FileNames(downloads), std::vector<std::string>{"saved.mp4"});
  // The default folder must stay empty, which shows that the video was not saved there as well.
  EXPECT_TRUE(FileNames(OutputDir()).empty());
  EXPECT_TRUE(FileNames(CacheDir()).empty());
}

}  // namespace
}  // namespace bv::test
