// bvsave-cli as a user runs it: the real program, copied into a folder of its own
// (its home for cache/ and moive/), against the fake site, the content server and
// the real ffmpeg. Each row checks the exit status, the files and what was printed.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_fixture.h"
#include "fake_site_api.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(CliTest, CommandsExitStatusesFilesAndOutput) {
  site.AddEpisode(SeriesEpisode("327107", "6006", 64));
  const std::string out = Downloads().string();
  const std::vector<std::string> one = {U8(u8"好 视频.mp4")};
  const std::vector<std::string> both = {U8(u8"好 视频.mp4"), U8(u8"某科学-第1话.mp4")};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> files;  // in the download folder afterwards
    std::string inOut, inErr;        // texts that stdout and stderr contain
  };
  const Case cases[] = {
      {.name = "info as text",
       .arguments = {"info", "BV1good"},
       .status = 0,
       .files = {},
       .inOut = U8(u8"title: 好 视频"),
       .inErr = ""},
      {.name = "info lists qualities and codecs",
       .arguments = {"info", "https://www.bilibili.com/video/BV1good?p=1"},
       .status = 0,
       .files = {},
       .inOut = "(hevc, avc)",
       .inErr = ""},
      {.name = "info of a removed video",
       .arguments = {"info", "BV1gone"},
       .status = 3,
       .files = {},
       .inOut = "error:",
       .inErr = ""},
      {.name = "get one video",
       .arguments = {"get", "-q", "-o", out, "BV1good"},
       .status = 0,
       .files = one,
       .inOut = "",
       .inErr = ""},
      {.name = "an existing file is skipped",
       .arguments = {"get", "-o", out, "BV1good"},
       .status = 0,
       .files = one,
       .inOut = "",
       .inErr = "skipped"},
      {.name = "get an episode by quality text, AVC first",
       .arguments = {"get", "-q", "-o", out, "--quality", "720P", "--codec", "avc", "ep327107"},
       .status = 0,
       .files = both,
       .inOut = "",
       .inErr = ""},
      {.name = "one failed item in a batch",
       .arguments = {"get", "-q", "--overwrite", "-o", out, "BV1gone", "BV1good"},
       .status = 1,
       .files = both,
       .inOut = "",
       .inErr = "1 of 2 items failed"},
      {.name = "a quality that is not offered",
       .arguments = {"get", "-o", out, "--quality", "8K", "BV1good"},
       .status = 1,
       .files = both,
       .inOut = "",
       .inErr = "quality not offered"},
      {.name = "av2bv",
       .arguments = {"av2bv", "av170001"},
       .status = 0,
       .files = both,
       .inOut = "BV17x411w7KC",
       .inErr = ""},
      {.name = "no command", .arguments = {}, .status = 2, .files = both, .inOut = "", .inErr = ""},
      {.name = "get without items",
       .arguments = {"get"},
       .status = 2,
       .files = both,
       .inOut = "",
       .inErr = ""},
      {.name = "an unknown codec",
       .arguments = {"get", "--codec", "vp9", "BV1good"},
       .status = 2,
       .files = both,
       .inOut = "",
       .inErr = ""},
      {.name = "not an item",
       .arguments = {"info", "https://example.com/x"},
       .status = 2,
       .files = both,
       .inOut = "",
       .inErr = "not an id or address"},
      {.name = "av2bv beyond 32 bits",
       .arguments = {"av2bv", "4294967297"},
       .status = 2,
       .files = both,
       .inOut = "",
       .inErr = "cannot be converted"},
      {.name = "help",
       .arguments = {"--help"},
       .status = 0,
       .files = both,
       .inOut = "Exit status",
       .inErr = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FileNames(Downloads()), c.files);
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    EXPECT_TRUE(FileNames(programDir / "cache").empty());
  }
  // The finished files are the real thing.
  const ProbedFile probed = Probe(Downloads() / U8(u8"好 视频.mp4"));
  EXPECT_EQ(probed.codecs, (std::vector<std::string>{"hevc", "aac"}));
  EXPECT_EQ(Probe(Downloads() / U8(u8"某科学-第1话.mp4")).codecs,
            (std::vector<std::string>{"h264", "aac"}));
}

TEST_F(CliTest, PartsAndWholeSeries) {
  FakeSiteApi api(site);
  ApiVideo video;
  video.bvid = "BV1PartsVid1";
  video.aid = "55";
  video.title = U8(u8"合辑");
  video.page = ApiPageShape::Classic;
  video.parts = {{"101", U8(u8"第一段"), {{80, DashPlayInfo(80)}}},
                 {"102", U8(u8"第二段"), {{80, DashPlayInfo(80)}}}};
  api.AddVideo(video);
  api.AddShortLink("parts2", site.origin() + "/video/BV1PartsVid1?p=2&share_source=COPY");
  SetVariable("BVSAVE_SHORT_LINK_ORIGIN", api.ShortLinkOrigin());
  for (const char* number : {"1", "2"}) {
    ApiEpisode episode;
    episode.epId = std::string("80") + number;
    episode.seasonId = "900";
    episode.aid = "77";
    episode.bvid = "BV1SeriesEp1";
    episode.cid = std::string("60") + number;
    episode.title = number;
    episode.seriesTitle = U8(u8"系列");
    episode.playInfoByQuality = {{64, DashPlayInfo(64)}};
    api.AddEpisode(episode);
  }
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> files;
  };
  const std::vector<std::string> both = {U8(u8"合辑-P1 第一段.mp4"), U8(u8"合辑-P2 第二段.mp4")};
  const std::string address = "https://www.bilibili.com/video/BV1PartsVid1?p=2";
  const Case cases[] = {
      {.name = "every part",
       .arguments = {"--all-parts", "BV1PartsVid1"},
       .status = 0,
       .files = both},
      // Whatever part the item names, every part is saved (each once).
      {.name = "every part of an address of part 2",
       .arguments = {"--all-parts", address},
       .status = 0,
       .files = both},
      {.name = "every part of an id with p=2",
       .arguments = {"--all-parts", "BV1PartsVid1 p=2"},
       .status = 0,
       .files = both},
      {.name = "every part of an id with ?p=2",
       .arguments = {"--all-parts", "BV1PartsVid1?p=2"},
       .status = 0,
       .files = both},
      {.name = "every part of a short link to part 2",
       .arguments = {"--all-parts", "https://b23.tv/parts2"},
       .status = 0,
       .files = both},
      {.name = "one part",
       .arguments = {"--part", "2", "BV1PartsVid1"},
       .status = 0,
       .files = {U8(u8"合辑-P2 第二段.mp4")}},
      {.name = "part 1 of an address of part 2",
       .arguments = {"--part", "1", address},
       .status = 0,
       .files = {U8(u8"合辑-P1 第一段.mp4")}},
      {.name = "a whole series from one episode",
       .arguments = {"--all-episodes", "ep801"},
       .status = 0,
       .files = {U8(u8"系列-第1话.mp4"), U8(u8"系列-第2话.mp4")}},
      {.name = "a whole series of a video",
       .arguments = {"--all-episodes", "BV1PartsVid1"},
       .status = 3,
       .files = {}},
      {.name = "a part and all parts",
       .arguments = {"--part", "1", "--all-parts", "BV1PartsVid1"},
       .status = 2,
       .files = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = Downloads() / c.name;
    std::vector<std::string> arguments = {"get", "-q", "-o", folder.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FileNames(folder), c.files);
    EXPECT_EQ(run.err.find("exists"), std::string::npos) << run.err;
  }
}

// A quality without a stream falls back to the best one: what is saved differs
// from what was asked, which the summary line says; quiet prints nothing of it.
TEST_F(CliTest, QualityFallbackGoesIntoTheSummaryLine) {
  const std::string notice = U8(u8"当前画质解析不能..草！已选择最高清晰度,抱歉！");
  const fs::path output = Downloads() / U8(u8"好 视频.mp4");
  struct Case {
    const char* name;
    bool quiet;
    std::string err;  // all of standard error, or (not quiet) its last line
  };
  const Case cases[] = {
      {.name = "quiet", .quiet = true, .err = ""},
      {.name = "not quiet",
       .quiet = false,
       .err = "saved " + output.string() + " (" + notice + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"get",       "--overwrite", "-o", Downloads().string(),
                                          "--quality", "480P"};
    if (c.quiet) arguments.push_back("-q");
    arguments.push_back("BV1good");
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(output));
    if (c.quiet) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
      // Said once, in the summary line.
      EXPECT_EQ(run.err.find(notice), run.err.rfind(notice)) << run.err;
    }
  }
}

TEST_F(CliTest, InfoAsJsonIsOneObjectPerItem) {
  const CliRun run = RunCli({"info", "--json", "BV1good", "bv1gone"});
  EXPECT_EQ(run.status, 1);
  std::istringstream lines(run.out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["title"], U8(u8"好 视频"));
  EXPECT_EQ(objects[0]["qualities"][0]["number"], 80);
  EXPECT_EQ(objects[0]["qualities"][0]["codecs"], (nlohmann::json{"hevc", "avc"}));
  EXPECT_EQ(objects[1]["input"], "bv1gone");
  EXPECT_TRUE(objects[1].contains("error"));
}

// Items described by the APIs carry their ids as the site gave them: a cid past
// 2^32 and an aid near 2^51 exactly, and the BV id even where an old answer left
// it blank (or why not).
TEST_F(CliTest, InfoOfApiItemsGivesTheirIdsExactly) {
  FakeSiteApi api(site);
  ApiVideo big;
  big.bvid = "BV1BigIdsCli1";
  big.aid = "2251799813685247";
  big.title = "big";
  big.parts = {{"35306865840", "p1", {{80, DashPlayInfo(80)}}}};
  api.AddVideo(big);
  ApiVideo old = big;
  old.bvid = "BV17x411w7KC";
  old.aid = "170001";
  old.blankBvid = true;
  api.AddVideo(old);
  ApiVideo oldAndBig = old;
  oldAndBig.bvid = "BV1OldBigAid1";
  oldAndBig.aid = "4294967297";
  api.AddVideo(oldAndBig);
  ApiEpisode episode = SampleApiEpisode();
  episode.aid = "2251799813685246";
  episode.playInfoByQuality = {{80, DashPlayInfo(80)}};
  api.AddEpisode(episode);

  const CliRun run =
      RunCli({"info", "--json", "BV1BigIdsCli1", "BV17x411w7KC", "BV1OldBigAid1", "ep606591"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The digits as written, whatever a reader of the JSON makes of them.
  EXPECT_NE(run.out.find(R"("aid":2251799813685247,"cid":35306865840)"), std::string::npos)
      << run.out;
  std::istringstream lines(run.out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0]["bvid"], "BV1BigIdsCli1");
  EXPECT_EQ(objects[0]["aid"].get<std::int64_t>(), 2251799813685247);
  EXPECT_EQ(objects[0]["cid"].get<std::int64_t>(), 35306865840);
  EXPECT_FALSE(objects[0].contains("bvid_note"));
  EXPECT_EQ(objects[1]["bvid"], "BV17x411w7KC");
  EXPECT_TRUE(objects[1].contains("bvid_note"));
  EXPECT_EQ(objects[2]["bvid"], "");
  EXPECT_NE(objects[2]["bvid_note"].get<std::string>().find("4294967297"), std::string::npos);
  EXPECT_EQ(objects[2]["aid"].get<std::int64_t>(), 4294967297);
  EXPECT_EQ(objects[3]["bvid"], "BV1pf4y1o7Kj");
  EXPECT_EQ(objects[3]["aid"].get<std::int64_t>(), 2251799813685246);
  EXPECT_EQ(objects[3]["cid"].get<std::int64_t>(), 35306865840);
  EXPECT_EQ(objects[3]["ep_id"].get<std::int64_t>(), 606591);
  EXPECT_EQ(objects[3]["season_id"].get<std::int64_t>(), 42290);
}

// What a visitor is offered: 4K and 1080P60 are named, need membership and have no
// stream. The command line offers only what can be saved, and says why not the
// others.
TEST_F(CliTest, OnlyQualitiesWithStreamsAreOffered) {
  PlayAnswerShape shape;
  shape.qualities = VisitorQualities();
  shape.video = VideoEntries();
  shape.audio = UnsortedAudio(Url(kAudioPath), media.audio.initialization);
  VideoItem visitor = SimpleVideo("1visitor", U8(u8"访客"));
  visitor.playInfoByQuality = {{80, PlayInfoJson(shape)}};
  site.AddVideo(visitor);

  const CliRun text = RunCli({"info", "BV1visitor"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(
      text.out.find(U8(u8"  qualities:\n    80  高清 1080P  (hevc, avc)\n    64  高清 720P  (avc)\n"
                       u8"  without a stream here: 超清 4K (needs membership), "
                       u8"高清 1080P60 (needs membership), 清晰 480P, 流畅 360P\n")),
      std::string::npos)
      << text.out;

  const CliRun json = RunCli({"info", "--json", "BV1visitor"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json object = nlohmann::json::parse(json.out);
  std::vector<int> offered, others;
  for (const auto& quality : object["qualities"]) offered.push_back(quality["number"]);
  for (const auto& quality : object["qualities_without_stream"])
    others.push_back(quality["number"]);
  EXPECT_EQ(offered, (std::vector<int>{80, 64}));
  EXPECT_EQ(others, (std::vector<int>{120, 116, 32, 16}));
  EXPECT_EQ(object["qualities_without_stream"][0]["needs"], "membership");
  EXPECT_FALSE(object["qualities_without_stream"][2].contains("needs"));

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string inErr;
  };
  const Case cases[] = {
      {.name = "4K by text",
       .arguments = {"--quality", "4K"},
       .status = 1,
       .inErr = "has no stream here (needs membership)"},
      {.name = "4K by number",
       .arguments = {"--quality", "120"},
       .status = 1,
       .inErr = "offered: " + U8(u8"高清 1080P, 高清 720P")},
      // The best quality that has a stream, without a fallback notice.
      {.name = "no quality asked", .arguments = {}, .status = 0, .inErr = "saved "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"get", "--overwrite", "-o", Downloads().string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("BV1visitor");
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(U8(u8"当前画质解析不能")), std::string::npos) << run.err;
  }
  EXPECT_EQ(Probe(Downloads() / U8(u8"访客.mp4")).codecs,
            (std::vector<std::string>{"hevc", "aac"}));
}

TEST_F(CliTest, InterruptedOrKilledGetGoesOnWhereItStoppedWhenRunAgain) {
  const std::vector<std::string> get = {"get",    "--codec", "avc", "-o", Downloads().string(),
                                        "BV1good"};
  const fs::path output = Downloads() / U8(u8"好 视频.mp4");
  ASSERT_EQ(RunCli(get).status, 0);
  const std::string oneGo = ReadAll(output);
  fs::remove(output);
  const auto videoSize = static_cast<std::int64_t>(media.avcVideo.bytes.size());
  struct Case {
    int signal;
    int status;
  };
  // A hang-up (the terminal closed) stops as Ctrl-C does.
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGHUP, 130}, Case{SIGKILL, 128 + SIGKILL}}) {
    SCOPED_TRACE(c.signal);
    content.InjectFault(kAvcPath, {FaultKind::Stall, 2097153, 1});
    const pid_t pid = Start(get);
    ASSERT_TRUE(content.WaitForStall(20s));
    // With several connections the ranges before the stalled one may still be
    // on their way; the signal comes once one is in place.
    for (int i = 0; i < 500 && RecordedInPlace(programDir / "cache", "video").empty(); ++i)
      std::this_thread::sleep_for(20ms);
    const auto asked = std::chrono::steady_clock::now();
    ::kill(pid, c.signal);
    const CliRun run = Finish(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.signal != SIGKILL) {
      EXPECT_NE(run.err.find("interrupted"), std::string::npos);
    }
    EXPECT_TRUE(FileNames(Downloads()).empty());
    // Only the ranges in place stay, with their manifest; a killed process leaves
    // its lock file too, which the next run takes over.
    const std::set<std::int64_t> inPlace = RecordedInPlace(programDir / "cache", "video");
    EXPECT_FALSE(inPlace.empty());
    // Stalls are armed again only once the stalled answer has gone on.
    content.ReleaseStalls();
    for (int i = 0; i < 200 && content.WaitForStall(0ms); ++i) std::this_thread::sleep_for(10ms);
    content.ClearFaults();
    // The stalled request is logged as it goes on; it must not count for the run
    // again.
    const auto logged = [&] {
      for (const auto& asked : content.RequestsTo(kAvcPath))
        if (asked.range.value_or("").starts_with("bytes=2097153-")) return true;
      return false;
    };
    for (int i = 0; i < 200 && !logged(); ++i) std::this_thread::sleep_for(10ms);
    content.ClearRequests();

    EXPECT_EQ(RunCli(get).status, 0);
    EXPECT_TRUE(ReadAll(output) == oneGo) << "the MP4 differs from a one-go run's";
    // The ranges in place are only checked against the host (a window of the
    // first one), never fetched again.
    EXPECT_EQ(RangesAsked(kAvcPath, media.avcVideo.initialization),
              ResumedRanges(videoSize, inPlace));
    EXPECT_TRUE(FileNames(programDir / "cache").empty());
    fs::remove(output);
  }
}

TEST_F(CliTest, OnATerminalTheProgressLineIsRedrawnInPlace) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The AVC stream has several ranges; slow enough that a rate is measured (one
  // connection: the cap paces each).
  content.SetRateCap(4 << 20);
  const pid_t pid =
      Start({"get", "--codec", "avc", "--connections", "1", "-o", Downloads().string(), "BV1good"},
            slave);
  ::close(slave);
  std::string screen;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  const CliRun run = Finish(pid);
  EXPECT_EQ(run.status, 0) << screen;
  std::size_t redraws = 0;
  for (std::size_t at = screen.find("\r\033[K"); at != std::string::npos;
       at = screen.find("\r\033[K", at + 1))
    ++redraws;
  EXPECT_GE(redraws, 3u) << screen;
  EXPECT_NE(screen.find("%"), std::string::npos);
  EXPECT_NE(screen.find("MB/s"), std::string::npos);
}

}  // namespace
}  // namespace bv::test
