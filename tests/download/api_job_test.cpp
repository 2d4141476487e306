// Whole jobs for items that need more than the classic page: a part of a video of
// several parts, a video and an episode whose pages lack their state (served only
// through the APIs). Each ends as the MP4 that ffmpeg makes from the original
// streams, byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "download_fixture.h"
#include "fake_site_api.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "test_text.h"
#include "util/console_runner.h"

namespace bv::test {
namespace {

class ApiJobTest : public DownloadTest {
 protected:
  ApiJobTest() : api(site) {}

  std::string Dash(std::vector<DashStream> video) const {
    PlayAnswerShape playShape;
    playShape.qualities = StandardQualities();
    playShape.video = std::move(video);
    playShape.audio = {AudioEntry()};
    return PlayInfoJson(playShape);
  }
  DashStream Hevc(int id) const {
    return {id, "hev1.1.6.L150.90", Url(kHevcPath), media.hevcVideo.initialization};
  }
  DashStream Avc(int id) const {
    return {id, "avc1.640032", Url(kAvcPath), media.avcVideo.initialization};
  }

  // What ffmpeg makes of the original streams, copied without re-encoding.
  std::string ReferenceMp4(const std::string& video, const std::string& audio) {
    const auto folder = programDir / "reference";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "v.m4s", std::ios::binary) << video;
    std::ofstream(folder / "a.m4s", std::ios::binary) << audio;
    const auto output = folder / "out.mp4";
    std::filesystem::remove(output);
    const Result<ConsoleRun> run = RunConsoleCommand(
        "ffmpeg", {"-i", (folder / "v.m4s").string(), "-i", (folder / "a.m4s").string(), "-codec",
                   "copy", output.string()});
    if (!run || run->exitStatus != 0)
      ADD_FAILURE() << "ffmpeg: " << (run ? run->output : run.error().message);
    return ReadFile(output);
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Runs the job and checks that it ends with the one expected file and its bytes.
  void ExpectOutput(const std::string& name, const std::string& reference) {
    RunJob();
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
    EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{name});
    EXPECT_TRUE(FileNames(CacheDir()).empty());
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(ReadFile(OutputDir() / name) == reference) << name;
  }

  std::vector<std::string> SitePaths() const {
    std::vector<std::string> paths;
    for (const auto& request : site.Requests()) paths.push_back(request.path);
    return paths;
  }

  FakeSiteApi api;
};

TEST_F(ApiJobTest, PartOfAVideoOfSeveralParts) {
  ApiVideo video;
  video.bvid = "BV1PartsVid1";
  video.aid = "55";
  video.title = U8(u8"合辑");
  video.page = ApiPageShape::Classic;
  // Part 1 offers HEVC only, part 2 AVC only: the codec shows whose streams came.
  video.parts = {{"101", U8(u8"第一段"), {{80, Dash({Hevc(80), Hevc(64)})}}},
                 {"102", U8(u8"第二段"), {{80, Dash({Avc(80), Avc(64)})}}}};
  api.AddVideo(video);
  PrepareRequest("https://www.bilibili.com/video/BV1PartsVid1/?p=2&spm_id_from=333.788", 1, 1);
  ExpectOutput(U8(u8"合辑-P2 第二段.mp4"), ReferenceMp4(media.avcVideo.bytes, media.audio.bytes));
  for (const auto& request : site.Requests()) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ(request.target, "/video/BV1PartsVid1?p=2");
  }
}

TEST_F(ApiJobTest, VideoServedOnlyThroughTheApis) {
  ApiVideo video;
  video.bvid = "BV1ApiOnlyVd";
  video.aid = "4242";
  video.title = U8(u8"只在接口里");
  video.parts = {{"7007", video.title, {{80, Dash({Hevc(80), Avc(80), Avc(64)})}}}};
  api.AddVideo(video);
  // Typed with its prefix while EP is still chosen.
  PrepareRequest(" BV1ApiOnlyVd ", 0, 0);
  ExpectOutput(U8(u8"只在接口里.mp4"), ReferenceMp4(media.hevcVideo.bytes, media.audio.bytes));
  EXPECT_EQ(SitePaths(),
            (std::vector<std::string>{"/video/BV1ApiOnlyVd", "/x/web-interface/view",
                                      "/x/web-interface/nav", "/x/player/wbi/playurl"}));
}

TEST_F(ApiJobTest, EpisodeServedOnlyThroughTheApis) {
  ApiEpisode episode = SampleApiEpisode();
  episode.playInfoByQuality = {{80, Dash({Hevc(80), Avc(80), Avc(64)})}};
  api.AddEpisode(episode);
  PrepareRequest("https://www.bilibili.com/bangumi/play/ep606591?from=search", 1, 1);
  ExpectOutput(U8(u8"名侦探-第1话.mp4"), ReferenceMp4(media.avcVideo.bytes, media.audio.bytes));
  EXPECT_EQ(SitePaths(), (std::vector<std::string>{"/bangumi/play/ep606591", "/pgc/view/web/season",
                                                   "/pgc/player/web/playurl"}));
}

TEST_F(ApiJobTest, RefusedApisEndTheJobWithTheirMessage) {
  ApiVideo video;
  video.bvid = "BV1ApiOnlyVd";
  video.aid = "4242";
  video.title = "t";
  video.parts = {{"7007", "t", {{80, Dash({Avc(80)})}}}};
  api.AddVideo(video);
  api.Refuse("/x/player/wbi/playurl", Refusal::Http412);
  PrepareRequest("BV1ApiOnlyVd", 1, 0);
  RunJob();
  EXPECT_EQ(observer.MessageTexts(),
            std::vector<Text>{Ansi(u8"站点拒绝了请求(风控),请稍后再试或登录后重试")});
  EXPECT_TRUE(FileNames(OutputDir()).empty());
  EXPECT_TRUE(FileNames(CacheDir()).empty());
  EXPECT_TRUE(content.Requests().empty());
}

}  // namespace
}  // namespace bv::test
