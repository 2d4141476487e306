// Whole jobs with the extras asked for, against the fake site (pages, view, nav,
// the signed player answer, subtitle bodies, danmaku) and the real ffmpeg: every
// side file is read back by ffmpeg itself, tags and chapters by ffprobe, and the
// sound alone is compared packet by packet with what was served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "download/file_names.h"
#include "download_fixture.h"
#include "fake_site_api.h"
#include "fake_site_extras.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "test_images.h"
#include "test_text.h"
#include "util/console_runner.h"

namespace bv::test {
namespace {

constexpr const char* kCid = "7007";
constexpr const char* kAid = "170001";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a tool writes to the file it is given last (as UTF-8, as it wrote it: the
// console runner would convert its printed output to the code page).
std::string ToolOutput(const std::string& tool, std::vector<std::string> arguments) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("bvsave-extras-" + std::to_string(::getpid()) + ".txt");
  arguments.insert(arguments.end(), {tool == "ffprobe" ? "-o" : "-y", out.string()});
  std::vector<Text> converted;
  for (const std::string& argument : arguments) converted.push_back(Utf8ToAnsi(argument));
  const Result<ConsoleRun> run = RunConsoleCommand(tool, converted);
  if (!run || run->exitStatus != 0)
    ADD_FAILURE() << tool << ": " << (run ? run->output : run.error().message);
  std::string text = ReadFile(out);
  std::filesystem::remove(out);
  return text;
}

std::vector<std::string> Codecs(const std::filesystem::path& file) {
  std::istringstream lines(ToolOutput(
      "ffprobe",
      {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file.string()}));
  std::vector<std::string> codecs;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) codecs.push_back(line);
  return codecs;
}

int PacketCount(const std::filesystem::path& file) {
  const std::string out =
      ToolOutput("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                             "stream=nb_read_packets", "-of", "csv=p=0", file.string()});
  return out.empty() ? -1 : std::stoi(out);
}

// The MD5 of the audio packets of a file: equal only when the bytes are.
std::string AudioPacketsMd5(const std::filesystem::path& file) {
  return ToolOutput("ffmpeg",
                    {"-v", "error", "-i", file.string(), "-map", "0:a", "-c", "copy", "-f", "md5"});
}

std::string Cover() {
  return MakePng(16, 9, 200, 40, 10);
}

class ExtrasJobTest : public DownloadTest {
 protected:
  ExtrasJobTest() : api(site), extras(site) {
    observer.SetYesNoAnswer(false);
    site.AddFile("/bfs/archive/cover.png", Cover(), "image/png");
  }

  // A video of one part whose page, view and player answer the fake site gives.
  void AddVideo(const std::string& bvTail, const std::string& title, const std::string& playInfo,
                const FakePlayerItem& player) {
    ApiVideo video;
    video.bvid = "BV" + bvTail;
    video.aid = player.aid;
    video.title = title;
    video.desc = U8(u8"第一行\n第二行 = ; # \\ 🎵");
    video.pic = "http:" + site.origin().substr(5) + "/bfs/archive/cover.png";
    video.parts = {{player.cid, title, {{80, playInfo}}}};
    video.page = ApiPageShape::Classic;
    api.AddVideo(video);
    extras.AddItem(player);
  }

  FakePlayerItem Player() const {
    FakePlayerItem player;
    player.aid = kAid;
    player.cid = kCid;
    return player;
  }

  FakeSiteApi api;
  FakeSiteExtras extras;
};

TEST_F(ExtrasJobTest, SubtitlesDanmakuCoverAndTagsLandBesideTheMp4) {
  FakePlayerItem player = Player();
  player.subtitles = {
      {"ai-zh", U8(u8"中文（自动生成）"), true, SubtitleBodyJson({{0.5, 1.0, "ai"}})},
      {"zh-Hans", U8(u8"中文（简体）"), false,
       SubtitleBodyJson(
           {{0.068, 1.2, U8(u8"第一句")}, {1.0, 1.9, "second\nline"}, {1.5, 1.5, ""}})},
  };
  player.viewPoints = {{0, 1, U8(u8"开头")}, {1, 2, U8(u8"结尾")}};
  player.danmaku = {{100, 1, 25, 0xFFFFFF, U8(u8"弹幕一")},
                    {400, 5, 36, 0xFE0302, "top"},
                    {900, 4, 18, 0x00FF00, "bottom"},
                    {1200, 7, 25, 0xFFFFFF, "positioned: not text"},
                    {400000, 1, 25, 0xFFFFFF, "second segment"}};
  AddVideo("1extra", U8(u8"附加 视频"), DashPlayInfo(80), player);
  PrepareRequest("1extra", 1, 0);
  request.extras.subtitles = true;
  request.extras.danmaku = true;
  request.extras.cover = true;
  request.extras.embedCover = true;
  request.extras.metadata = true;
  request.extras.allQualities = true;
  RunJob();

  ASSERT_TRUE(MadeOutput(*observer.Result()));
  const std::string base = U8(u8"附加 视频");
  EXPECT_EQ(FileNames(OutputDir()),
            (std::vector<std::string>{base + ".danmaku.ass", base + ".mp4", base + ".png",
                                      base + ".zh-Hans.srt"}));
  EXPECT_TRUE(FileNames(CacheDir()).empty());
  // Each side file is named as it is saved, before the job's last status.
  const Text output = OutputFolder(state.settings.programDirectory) + Utf8ToAnsi(base);
  const auto statuses = observer.StatusTexts();
  for (const Text& saved :
       {Texts().savedSubtitles + output + ".zh-Hans.srt",
        Texts().savedDanmaku + output + ".danmaku.ass", Texts().savedCover + output + ".png"})
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), saved), statuses.end()) << saved;
  EXPECT_EQ(statuses.back(), Texts().downloadDoneFolder + output + ".mp4");
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});

  // ffmpeg reads the SRT: two cues (the empty one is dropped), in order.
  const auto srt = OutputDir() / (base + ".zh-Hans.srt");
  EXPECT_EQ(PacketCount(srt), 2);
  EXPECT_NE(ReadFile(srt).find("00:00:00,068 --> 00:00:01,200"), std::string::npos);
  // The ASS: one event per drawn comment; the positioned one is no text, and the
  // one at 400 s lies in a segment past the part's end, which is never asked for.
  EXPECT_EQ(PacketCount(OutputDir() / (base + ".danmaku.ass")), 3);
  EXPECT_NE(ReadFile(OutputDir() / (base + ".danmaku.ass")).find("PlayResX: 1920"),
            std::string::npos);
  EXPECT_EQ(ReadFile(OutputDir() / (base + ".png")), Cover());

  const auto mp4 = OutputDir() / (base + ".mp4");
  // The muxer keeps the chapters in a text track of their own ("bin_data"); the
  // cover art follows it.
  EXPECT_EQ(Codecs(mp4), (std::vector<std::string>{"hevc", "aac", "bin_data", "png"}));
  const std::string tags =
      ToolOutput("ffprobe", {"-v", "error", "-show_entries",
                             "format_tags:chapter=start_time,end_time:chapter_tags=title", "-of",
                             "default=noprint_wrappers=1", mp4.string()});
  for (const std::string& expected :
       {std::string("TAG:title=") + base, U8(u8"TAG:artist=测试UP主"),
        std::string("TAG:date=2020-09-13T20:26:40+08:00"),
        "TAG:comment=" + site.origin() + "/video/BV1extra", U8(u8"TAG:title=开头"),
        U8(u8"TAG:title=结尾"), std::string("end_time=1.000000")})
    EXPECT_NE(tags.find(expected), std::string::npos) << expected << "\n" << tags;
  EXPECT_NE(tags.find(U8(u8"🎵")), std::string::npos) << tags;

  // Every form of play information was asked for; the view and the signed player
  // answer were asked once; every danmaku segment until the duration (216 s: one).
  for (const auto& page : site.RequestsTo("/video/BV1extra"))
    EXPECT_EQ(CookieValue(page.cookie.value_or(""), "CURRENT_FNVAL"), "4048");
  EXPECT_EQ(site.RequestsTo("/x/player/wbi/v2").size(), 1u);
  EXPECT_EQ(site.RequestsTo("/x/v2/dm/web/seg.so").size(), 1u);
  EXPECT_TRUE(site.RequestsTo("/x/v1/dm/list.so").empty());
}

TEST_F(ExtrasJobTest, RefusedSegmentsFallBackToTheListAndMissingSubtitlesAreANotice) {
  FakePlayerItem player = Player();
  player.needLogin = true;
  player.subtitles = {{"zh-Hans", "zh", false, SubtitleBodyJson({{0, 1, "hidden"}})}};
  player.refuseSegments = true;
  player.danmaku = {{100, 1, 25, 0xFFFFFF, "a"}, {200, 1, 25, 0xFFFFFF, "b"}};
  AddVideo("1nologin", "nologin", DashPlayInfo(80), player);
  PrepareRequest("1nologin", 1, 0);
  request.extras.subtitles = true;
  request.extras.danmaku = true;
  RunJob();

  ASSERT_TRUE(MadeOutput(*observer.Result()));
  EXPECT_EQ(FileNames(OutputDir()),
            (std::vector<std::string>{"nologin.danmaku.ass", "nologin.mp4"}));
  EXPECT_EQ(PacketCount(OutputDir() / "nologin.danmaku.ass"), 2);
  EXPECT_EQ(site.RequestsTo("/x/v1/dm/list.so").size(), 1u);
  // Told once, after the job is done, before the question.
  EXPECT_EQ(observer.MessageTexts(),
            (std::vector<Text>{Texts().subtitlesNeedLogin, Texts().openVideoQuestion}));
}

TEST_F(ExtrasJobTest, TheSoundAloneIsTheServedStreamWithoutFetchingTheVideo) {
  // A lossless stream as the site serves it: FLAC in fragmented MP4.
  const auto flacSource = programDir / "flac.m4s";
  std::ofstream(programDir / "served.m4s", std::ios::binary) << media.audio.bytes;
  const Result<ConsoleRun> converted = RunConsoleCommand(
      "ffmpeg", {"-v", "error", "-i", (programDir / "served.m4s").string(), "-c:a", "flac",
                 "-strict", "-2", "-f", "mp4", "-movflags",
                 "frag_keyframe+empty_moov+default_base_moof", flacSource.string()});
  ASSERT_TRUE(converted) << converted.error().message;
  ASSERT_EQ(converted->exitStatus, 0) << converted->output;
  const std::string flacBytes = ReadFile(flacSource);
  ASSERT_FALSE(flacBytes.empty());
  content.AddStream("/media/flac.m4s", flacBytes);
  PlayAnswerShape shape;
  shape.quality = 80;
  shape.qualities = StandardQualities();
  shape.video = VideoEntries();
  shape.audio = {AudioEntry()};
  shape.flac = {{30251, "fLaC", Url("/media/flac.m4s"), InitializationRange(flacBytes)}};
  AddVideo("1sound", "sound", PlayInfoJson(shape), Player());

  struct Case {
    const char* name;
    bool hiRes;
    std::string output, codec;
    std::filesystem::path served;
  };
  const Case cases[] = {
      {.name = "best AAC as M4A",
       .hiRes = false,
       .output = "sound.m4a",
       .codec = "aac",
       .served = programDir / "served.m4s"},
      {.name = "lossless as FLAC",
       .hiRes = true,
       .output = "sound.flac",
       .codec = "flac",
       .served = flacSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content.ClearRequests();
    PrepareRequest("1sound", 1, 0);
    request.extras.audioOnly = true;
    request.extras.hiResAudio = c.hiRes;
    RunJob();
    ASSERT_TRUE(MadeOutput(*observer.Result()));
    EXPECT_EQ(FileNames(OutputDir()), std::vector<std::string>{c.output});
    EXPECT_EQ(Codecs(OutputDir() / c.output), std::vector<std::string>{c.codec});
    EXPECT_EQ(AudioPacketsMd5(OutputDir() / c.output), AudioPacketsMd5(c.served));
    for (const auto& asked : content.Requests())
      EXPECT_TRUE(asked.path != kAvcPath && asked.path != kHevcPath) << asked.path;
    std::filesystem::remove(OutputDir() / c.output);
  }
}

}  // namespace
}  // namespace bv::test
