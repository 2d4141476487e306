// What the merge may meet, through the real program and the real ffmpeg: the tool
// missing, failing, killed while it writes, the disk full under it, and the
// program itself killed while the tool runs. In every case the older MP4 of the
// same name stays as it was, the streams' files and the manifest stay, the user is
// told what failed, and the next run only converts (no range is fetched again)
// into the same MP4 as a run without faults.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "poll_until.h"
#include "transfer/range_plan.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What stands in the output's place before each case: an MP4 of an earlier run
// (another quality, another video of the same title).
const std::string kOlderMp4 = "an older MP4 of the same name";

enum class Tool {
  Missing,       // no bundled ffmpeg and none on PATH
  Failing,       // starts, writes part of the output, exits 1
  KilledMidway,  // starts, writes part of the output, dies of SIGKILL
  DiskFull,      // the real ffmpeg under a file size limit it passes
  Sleeping,      // starts, writes part of the output, waits (the program is killed)
};

class MergeFaultTest : public CliTest {
 protected:
  fs::path Output() const { return Downloads() / U8(u8"好 视频.mp4"); }

  // A program in ffmpeg's place beside bvsave-cli, trusted as the program's own.
  void InstallTool(const std::string& body) {
    const fs::path tool = programDir / "ffmpeg" / "ffmpeg";
    fs::create_directories(tool.parent_path());
    std::ofstream(tool) << "#!/bin/sh\nfor last; do :; done\n" << body;
    fs::permissions(tool, fs::perms::owner_all);
  }

  void Arrange(Tool tool) {
    const std::string starts = "echo 'Press [q] to stop, [?] for help'\nprintf partial > \"$last\"\n";
    switch (tool) {
      case Tool::Missing:
        fs::create_directories(programDir / "empty-path");
        SetVariable("PATH", (programDir / "empty-path").string());
        break;
      case Tool::Failing:
        InstallTool(starts + "echo 'Conversion failed!'\nexit 1\n");
        break;
      case Tool::KilledMidway:
        InstallTool(starts + "kill -KILL $$\n");
        break;
      case Tool::DiskFull:
        // One block of 512 bytes: ffmpeg's first write passes, its later ones get
        // EFBIG, as on a full disk; the signal that would end it is ignored, so it
        // says so itself.
        InstallTool("trap '' XFSZ\nulimit -f 1\nexec ffmpeg \"$@\"\n");
        break;
      case Tool::Sleeping:
        InstallTool(starts + "echo $$ > '" + (programDir / "tool.pid").string() +
                    "'\nexec sleep 60\n");
        break;
    }
  }

  void Restore() {
    fs::remove_all(programDir / "ffmpeg");
    fs::remove(programDir / "tool.pid");
    SetVariable("PATH", std::string(std::getenv("PATH")));
  }

  std::vector<std::string> Get() const {
    return {"get", "-q", "--overwrite", "-o", Downloads().string(), "BV1good"};
  }

  // The program killed while its ffmpeg runs, as a power button or `kill -9` does.
  CliRun KillDuringTheMerge() {
    const pid_t pid = Start(Get());
    const fs::path pidFile = programDir / "tool.pid";
    // The tool writes its id, then waits under the same id.
    EXPECT_TRUE(PollUntil(
        [&] {
          int toolPid = 0;
          std::ifstream(pidFile) >> toolPid;
          return toolPid > 0;
        },
        30s));
    ::kill(pid, SIGKILL);
    CliRun run = Finish(pid);
    int toolPid = 0;
    std::ifstream(pidFile) >> toolPid;
    if (toolPid > 0) ::kill(toolPid, SIGKILL);  // whether or not it outlived us
    return run;
  }

  // The files of the job's work folder, and what else lies in cache/.
  std::vector<std::string> CacheEntries() const {
    std::vector<std::string> entries;
    for (const std::string& name : FileNames(programDir / "cache")) {
      if (fs::is_directory(programDir / "cache" / name)) {
        for (const std::string& inner : FileNames(programDir / "cache" / name))
          entries.push_back(inner);
      } else {
        entries.push_back(name.size() == 37 && name.ends_with(".lock") ? "<lock>" : name);
      }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  std::size_t Parts(const std::string& bytes) const {
    return static_cast<std::size_t>(PlanRanges(static_cast<std::int64_t>(bytes.size())).rangeCount);
  }
};

TEST_F(MergeFaultTest, TheOlderMp4AndTheStreamsStayAndTheNextRunOnlyConverts) {
  const CliRun cleanRun = RunCli(Get());
  ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
  const std::string clean = ReadAll(Output());
  ASSERT_FALSE(clean.empty());
  std::vector<std::string> streams = ResumeFiles(U8(u8"好 视频"), true);

  struct Case {
    const char* name;
    Tool tool;
    int status;               // of the run that meets the fault
    std::string told;         // what its standard error says
    bool streamsBefore;       // the streams are in place from an earlier failed run
    bool temporaryLeft;       // the killed run's temporary output is still there
  };
  const Case cases[] = {
      {.name = "ffmpeg missing",
       .tool = Tool::Missing,
       .status = 1,
       .told = "ffmpeg",
       .streamsBefore = true,
       .temporaryLeft = false},
      {.name = "ffmpeg failing",
       .tool = Tool::Failing,
       .status = 1,
       .told = "Conversion failed!",
       .streamsBefore = false,
       .temporaryLeft = false},
      {.name = "ffmpeg killed while writing",
       .tool = Tool::KilledMidway,
       .status = 1,
       .told = U8(u8"ffmpeg 被信号终止: 9"),
       .streamsBefore = false,
       .temporaryLeft = false},
      {.name = "the disk full during the merge",
       .tool = Tool::DiskFull,
       .status = 1,
       .told = "File too large",
       .streamsBefore = false,
       .temporaryLeft = false},
      {.name = "the program killed during the merge",
       .tool = Tool::Sleeping,
       .status = 128 + SIGKILL,
       .told = "",
       .streamsBefore = false,
       .temporaryLeft = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Output(), std::ios::binary | std::ios::trunc) << kOlderMp4;
    if (c.streamsBefore) {
      Arrange(Tool::Failing);
      ASSERT_EQ(RunCli(Get()).status, 1);
      Restore();
      ASSERT_EQ(CacheEntries(), streams);
    }
    content.ClearRequests();
    Arrange(c.tool);
    const CliRun failed = c.tool == Tool::Sleeping ? KillDuringTheMerge() : RunCli(Get());
    Restore();
    EXPECT_EQ(failed.status, c.status) << failed.err;
    EXPECT_NE(failed.err.find(c.told), std::string::npos) << failed.err;
    // Without ffmpeg nothing is asked of the content hosts.
    if (c.tool == Tool::Missing) {
      EXPECT_TRUE(content.Requests().empty());
    }

    // The older file is untouched; a temporary one is there only after a kill.
    EXPECT_TRUE(ReadAll(Output()) == kOlderMp4) << "the older MP4 changed";
    std::vector<std::string> outputs = FileNames(Downloads());
    EXPECT_EQ(outputs.size(), c.temporaryLeft ? 2u : 1u);
    for (const std::string& name : outputs) {
      if (name != Output().filename().string()) {
        EXPECT_TRUE(name.ends_with(".part.mp4")) << name;
      }
    }
    // Every range of both streams stays in place, recorded.
    std::vector<std::string> kept = streams;
    if (c.tool == Tool::Sleeping) kept.insert(kept.begin(), "<lock>");
    EXPECT_EQ(CacheEntries(), kept);
    EXPECT_EQ(RecordedInPlace(programDir / "cache", "video").size(), Parts(media.hevcVideo.bytes));
    EXPECT_EQ(RecordedInPlace(programDir / "cache", "audio").size(), Parts(media.audio.bytes));

    // The next run only converts, into the MP4 a run without faults made, and
    // leaves nothing behind.
    content.ClearRequests();
    const CliRun next = RunCli(Get());
    EXPECT_EQ(next.status, 0) << next.err;
    // Only the small window that checks the bytes in place is asked of each stream.
    const auto all = [](const std::string& bytes) {
      std::set<std::int64_t> parts;
      const RangePlan plan = PlanRanges(static_cast<std::int64_t>(bytes.size()));
      for (std::int64_t part = 1; part <= plan.rangeCount; ++part) parts.insert(part);
      return parts;
    };
    const std::int64_t videoSize = static_cast<std::int64_t>(media.hevcVideo.bytes.size());
    const std::int64_t audioSize = static_cast<std::int64_t>(media.audio.bytes.size());
    EXPECT_EQ(RangesAsked(kHevcPath, media.hevcVideo.initialization),
              ResumedRanges(videoSize, all(media.hevcVideo.bytes)));
    EXPECT_EQ(RangesAsked(kAudioPath, media.audio.initialization),
              ResumedRanges(audioSize, all(media.audio.bytes)));
    EXPECT_TRUE(ReadAll(Output()) == clean) << "the MP4 differs from a clean run's";
    EXPECT_EQ(FileNames(Downloads()), std::vector<std::string>{Output().filename().string()});
    EXPECT_TRUE(FileNames(programDir / "cache").empty());
  }
}

}  // namespace
}  // namespace bv::test
