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

// The rows build on one another: they share one program folder and one download folder, and
// nothing is cleared between them. The skip row needs the file that the row before it saved, and
// the rows after the episode expect both files to be still there. Moving, removing or inserting a
// row that saves something changes what the later ones must list.
TEST_F(CliTest, CommandsExitStatusesFilesAndOutput) {
  site.AddEpisode(SeriesEpisode("327107", "6006", 64));
  const std::string out = Downloads().string();
  // The lists are compared as whole vectors, so the names must stand in the order in which
  // FileNames returns them.
  const std::vector<std::string> one = {U8(u8"好 视频.mp4")};
  const std::vector<std::string> both = {U8(u8"好 视频.mp4"), U8(u8"某科学-第1话.mp4")};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    // The complete listing after the row, not just what the row added; a leftover partial file
    // would fail it too.
    std::vector<std::string> files;  // in the download folder afterwards
    // An empty text checks nothing, because find("") gives 0 and not npos.
    std::string inOut, inErr;        // texts that stdout and stderr contain
  };
  // Status 2 goes with arguments the program cannot use, 1 with a get in which an item failed, 3
  // with a lookup that failed: BV1gone gives 3 under info but 1 in the batch. The batch row needs
  // --overwrite, as its good item is already on disk and would otherwise be skipped. 4294967297 is
  // 2^32 + 1, which cut to 32 bits would become 1 and convert to a wrong id without an error.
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
    // EXPECT lets the table go on after a failure, so one broken row can make later ones fail as
    // well; read the first failure first.
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FileNames(Downloads()), c.files);
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    // Failed rows must leave no work behind either, unlike a failed merge, which keeps its streams
    // in cache/.
    EXPECT_TRUE(FileNames(programDir / "cache").empty());
  }
  // The finished files are the real thing.
  const ProbedFile probed = Probe(Downloads() / U8(u8"好 视频.mp4"));
  // Written last by the batch row, which names no codec, so this also pins HEVC as the default
  // choice.
  EXPECT_EQ(probed.codecs, (std::vector<std::string>{"hevc", "aac"}));
  // The episode row asked for avc, which the probe reports as h264.
  EXPECT_EQ(Probe(Downloads() / U8(u8"某科学-第1话.mp4")).codecs,
            (std::vector<std::string>{"h264", "aac"}));
}

// Unlike the table above, each case saves into a folder of its own, so the cases do not depend on
// their order.
TEST_F(CliTest, PartsAndWholeSeries) {
  FakeSiteApi api(site);
  ApiVideo video;
  video.bvid = "BV1PartsVid1";
  video.aid = "55";
  video.title = U8(u8"合辑");
  video.page = ApiPageShape::Classic;
  // The part's position and title make the file name: the second entry is saved as "合辑-P2
  // 第二段.mp4".
  video.parts = {{"101", U8(u8"第一段"), {{80, DashPlayInfo(80)}}},
                 {"102", U8(u8"第二段"), {{80, DashPlayInfo(80)}}}};
  api.AddVideo(video);
  // The target carries p=2 and an unrelated parameter, so the short link case shows that
  // --all-parts also overrides a part that comes to light after the link is resolved.
  api.AddShortLink("parts2", site.origin() + "/video/BV1PartsVid1?p=2&share_source=COPY");
  // Must be set before the runs below, so that the b23.tv address in the table is looked up at the
  // fake.
  SetVariable("BVSAVE_SHORT_LINK_ORIGIN", api.ShortLinkOrigin());
  // Gives episodes 801 and 802 with cids 601 and 602. They share season 900, which is what lets
  // ep801 alone lead to both files.
  for (const char* number : {"1", "2"}) {
    ApiEpisode episode;
    episode.epId = std::string("80") + number;
    episode.seasonId = "900";
    episode.aid = "77";
    episode.bvid = "BV1SeriesEp1";
    episode.cid = std::string("60") + number;
    // The bare number appears in the file name as 第1话 or 第2话.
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
  // Names part 2 on purpose: with --part 1 the option has to win over the address.
  const std::string address = "https://www.bilibili.com/video/BV1PartsVid1?p=2";
  // An item with a space, such as "BV1PartsVid1 p=2", is a single argument. The last two cases
  // differ in kind: asking a plain video for its series fails with 3, while two options that
  // contradict each other are refused with 2.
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
    // The case name becomes the folder name, so names must be unique and free of slashes; a
    // repeated name would find the earlier case's files in place.
    const fs::path folder = Downloads() / c.name;
    std::vector<std::string> arguments = {"get", "-q", "-o", folder.string()};
    // The case's own options and item follow the common ones, so the item comes last on the
    // command line.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(FileNames(folder), c.files);
    // The folder starts out empty, so a message that a file exists would mean one run tried to
    // save the same part twice, which the listing above cannot show.
    EXPECT_EQ(run.err.find("exists"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace bv::test
