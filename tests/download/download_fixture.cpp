#include "download_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "download/download_jobs.h"
#include "net/code_pages.h"
#include "util/console_runner.h"

namespace bv::test {

ProbedFile Probe(const std::filesystem::path& file) {
  const ConsoleResult result = RunConsoleCommand(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                  "default=noprint_wrappers=1", Utf8TextToAnsi(file.string())});
  ProbedFile probed;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("codec_name=")) probed.codecs.push_back(line.substr(11));
    if (line.starts_with("duration=")) probed.seconds = std::stod(line.substr(9));
  }
  return probed;
}

DownloadTest::DownloadTest() : media(GeneratedTestMedia()) {
  std::string folder = (std::filesystem::temp_directory_path() / "bvsave-download-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
  programDir = folder;
  content.AddStream(kAvcPath, media.avcVideo.bytes);
  content.AddStream(kHevcPath, media.hevcVideo.bytes);
  content.AddStream(kAudioPath, media.audio.bytes);
  content.AddStream(kSinglePath, media.singleFile.bytes);
  state.settings.siteOrigin = site.origin();
  state.settings.apiOrigin = site.origin();
  state.settings.sessionCookie = "sess%2Cdata";
  state.settings.programDirectory = Utf8TextToAnsi(programDir.string());
}

DownloadTest::~DownloadTest() {
  std::error_code ignored;
  std::filesystem::remove_all(programDir, ignored);
}

std::vector<DashStream> DownloadTest::VideoEntries() const {
  DashStream avc80{80, "avc1.640032", Url(kAvcPath), media.avcVideo.initialization};
  DashStream hevc80{80, "hev1.1.6.L150.90", Url(kHevcPath), media.hevcVideo.initialization};
  DashStream avc64{64, "avc1.64001F", Url(kAvcPath), media.avcVideo.initialization};
  return {avc80, hevc80, avc64};
}

DashStream DownloadTest::AudioEntry() const {
  return {30280, "mp4a.40.2", Url(kAudioPath), media.audio.initialization};
}

std::string DownloadTest::DashPlayInfo(int quality, bool withAudio) const {
  PlayInfoSpec spec;
  spec.quality = quality;
  spec.qualities = StandardQualities();
  spec.video = VideoEntries();
  if (withAudio) spec.audio = {AudioEntry()};
  return PlayInfoJson(spec);
}

std::string DownloadTest::SinglePlayInfo(int quality) const {
  PlayInfoSpec spec;
  spec.quality = quality;
  spec.qualities = StandardQualities();
  spec.durlUrls = {Url(kSinglePath)};
  return PlayInfoJson(spec);
}

void DownloadTest::PrepareRequest(const std::string& identifier, int kind, int qualityIndex) {
  request.kind = kind == 0   ? std::optional(IdKind::Episode)
                 : kind == 1 ? std::optional(IdKind::Video)
                             : std::nullopt;
  request.identifier = identifier;
  request.qualityIndex = qualityIndex;
  observer.ClearEvents();
}

JobRequest DownloadTest::Request() const {
  JobRequest full = request;
  full.path = state.lookupPath.load();
  full.settings = state.settings;
  return full;
}

void DownloadTest::RunJob() {
  DownloadJobs jobs;
  ASSERT_TRUE(jobs.Start(Request(), observer));
  jobs.Wait();
  EXPECT_FALSE(jobs.Running());
  EXPECT_TRUE(observer.Result().has_value());
}

std::vector<std::string> DownloadTest::FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bv::test
