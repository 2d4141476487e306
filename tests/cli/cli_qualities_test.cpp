// bvsave-cli on what an item offers: the quality saved when the asked one has no
// stream, info as JSON with the ids exactly as the site gave them, and only the
// qualities that can be saved offered.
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

}  // namespace
}  // namespace bv::test
