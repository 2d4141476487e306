#pragma once
// bvsave-cli as a user runs it: the real program, copied into a folder of its own
// (its home for cache/ and moive/, and its HOME), against the fake site, the
// content server and the real ffmpeg, with an environment of the test's choosing.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "build_paths.h"
#include "download_fixture.h"
#include "spawn_program.h"
#include "test_text.h"

namespace bv::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct CliRun {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out, err;
};

class CliTest : public DownloadTest {
 protected:
  CliTest() {
    fs::copy_file(build_paths::kCliProgram, programDir / "bvsave-cli");
    fs::create_directories(programDir / "config");
    environment_ = {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + programDir.string(),
                    "XDG_CONFIG_HOME=" + (programDir / "config").string(),
                    "BVSAVE_SITE_ORIGIN=" + site.origin(), "BVSAVE_API_ORIGIN=" + site.origin(),
                    "BVSAVE_SESSDATA=sess%2Cdata",
                    // A batch's requests to the site follow each other at once: the
                    // spacing is cli_list_test's to check, with an interval of its own.
                    "BVSAVE_REQUEST_INTERVAL=0",
                    // A failed range is tried as often as by default, without the
                    // real pauses: the pauses are retry_pauses_test's to check.
                    "BVSAVE_RETRY_PAUSES=0.001,0.002,0.004"};
    VideoItem video = SimpleVideo("1good", U8(u8"好 视频"));
    video.playInfoByQuality = {{80, GoodPlayInfo(80)}, {64, GoodPlayInfo(64)}};
    site.AddVideo(video);
    VideoItem gone = SimpleVideo("1gone", "gone");
    gone.removedNotice = true;
    site.AddVideo(gone);
  }

  // The standard DASH answer, with 480P in AV1 only: a stream the command line
  // offers, in a codec a download does not take, so that asking for it falls back
  // to the best quality.
  std::string GoodPlayInfo(int quality) const {
    PlayAnswerShape shape;
    shape.quality = quality;
    shape.qualities = StandardQualities();
    shape.video = VideoEntries();
    shape.video.push_back({32, "av01.0.04M.08", Url(kAvcPath), media.avcVideo.initialization});
    shape.audio = {AudioEntry()};
    return PlayInfoJson(shape);
  }

  // Episode 1 of the series "某科学" with a page that embeds DASH play info of
  // `quality`, for the site to serve.
  EpisodeItem SeriesEpisode(const std::string& epId, const std::string& cid, int quality) const {
    EpisodeItem episode;
    episode.epId = epId;
    episode.cid = cid;
    episode.bvid = "BV1ep";
    episode.seriesTitle = U8(u8"某科学");
    episode.titleFormat = U8(u8"第1话");
    episode.playInfoByQuality = {{quality, DashPlayInfo(quality)}};
    return episode;
  }

  // Starts the program with stdout and stderr into files (or stderr into a
  // terminal when `terminal` is given); returns its process id.
  pid_t Start(const std::vector<std::string>& arguments, int terminal = -1) {
    std::vector<std::string> argv = {(programDir / "bvsave-cli").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildStreams streams;
    streams.outFile = OutPath().string();
    if (terminal >= 0)
      streams.errFd = terminal;
    else
      streams.errFile = ErrPath().string();
    const pid_t pid = SpawnProgram(argv, environment_, streams);
    EXPECT_GT(pid, 0);
    return pid;
  }

  CliRun Finish(pid_t pid) { return {WaitForExit(pid), ReadAll(OutPath()), ReadAll(ErrPath())}; }

  CliRun RunCli(const std::vector<std::string>& arguments) { return Finish(Start(arguments)); }

  // Sets one variable of the program's environment, or removes it (nullopt).
  void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    const std::string prefix = name + "=";
    std::erase_if(environment_, [&](const std::string& e) { return e.starts_with(prefix); });
    if (value) environment_.push_back(prefix + *value);
  }

  fs::path OutPath() const { return programDir / "stdout.txt"; }
  fs::path ErrPath() const { return programDir / "stderr.txt"; }
  fs::path Downloads() const { return programDir / "downloads"; }

  std::vector<std::string> environment_;
};

}  // namespace bv::test
