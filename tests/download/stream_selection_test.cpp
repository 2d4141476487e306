// The stream choice: the DASH entry by quality and codec family, the quality
// number from the list the job read, and the requests that make the site deliver
// the chosen quality (play-URL twice for the forced path, a CURRENT_QUALITY cookie
// and a second page fetch otherwise).
#include "download/stream_selection.h"

#include <gtest/gtest.h>

#include <chrono>

#include "download/download_job.h"
#include "download/job_flow.h"
#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "site/stream_choice.h"

namespace bv::test {
namespace {

// Renders the shape to JSON and reads it back through ReadPlayAnswer, so the tests choose among
// entries as the reader delivers them, not from a hand-filled structure. A failed read is recorded
// as a failure that doesn't stop the test, and an empty PlayAnswer is returned, so callers never
// dereference an error.
PlayAnswer PlayInfoOf(const std::vector<DashStream>& video, std::vector<Quality> qualities) {
  PlayAnswerShape playShape;
  playShape.qualities = std::move(qualities);
  playShape.video = video;
  Result<PlayAnswer> answer = ReadPlayAnswer(PlayInfoJson(playShape));
  EXPECT_TRUE(answer);
  return answer ? *answer : PlayAnswer{};
}

TEST(ChooseDashVideoTest, HevcBeforeAvcFirstInListOrder) {
  // Three entries share quality 80 in different codec families, and hevc80b is a second HEVC
  // entry, so both the family order and the list order can be told apart by index.
  const DashStream avc80{80, "avc1.640032", "a"}, hevc80{80, "hev1.1.6.L150.90", "h"},
      avc64{64, "avc1.64001F", "c"}, av1{80, "av01.0.08M.08", "v"}, hevc80b{80, "hev1.2", "h2"};
  struct Case {
    std::vector<DashStream> video;
    Text quality;
    std::optional<int> chosen;
  };
  // Expected values are positions in the video list. With {avc80, hevc80, avc64}, quality 80 gives
  // index 1, the HEVC entry; quality 64 has no HEVC entry, so its AVC entry at index 2 is taken;
  // 116 matches nothing and gives no index. Where two HEVC entries share the quality, the earlier
  // one at index 0 wins.
  const Case cases[] = {
      {.video = {avc80, hevc80, avc64},
       .quality = "80",
       .chosen = 1},  // HEVC wins although the AVC entry comes first
      {.video = {avc80, hevc80, avc64}, .quality = "64", .chosen = 2},
      {.video = {avc80, hevc80, avc64}, .quality = "116", .chosen = std::nullopt},
      {.video = {av1, avc64},
       .quality = "80",
       .chosen = std::nullopt},  // neither family: never chosen by the passes
      {.video = {av1, avc80}, .quality = "80", .chosen = 1},
      {.video = {hevc80, hevc80b}, .quality = "80", .chosen = 0},
      {.video = {avc80, avc64, hevc80b}, .quality = "80", .chosen = 2},
      {.video = {avc80},
       .quality = "",
       .chosen = std::nullopt},  // an index outside the quality list
      {.video = {}, .quality = "80", .chosen = std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::size_t> chosen =
        ChooseDashVideo(PlayInfoOf(c.video, StandardQualities()).video, c.quality);
    // The tables hold int for short initialisers while the function gives std::size_t, so the
    // value is converted first. An empty expectation stays std::nullopt and is not mistaken for
    // index 0.
    EXPECT_EQ(chosen, c.chosen ? std::optional<std::size_t>(*c.chosen) : std::nullopt) << c.quality;
  }
}

TEST(ChooseDashVideoTest, OutsideCountsAreNeverTrusted) {
  // A "length" member is no list; a huge real list is looked at only up to the cap,
  // and a stop request ends the look at once.
  Text huge = R"({"data":{"dash":{"video":[)";
  // Puts 20000 entries of quality 16 in front, so the only entry of quality 80 sits at index
  // 20000. Getting no index for "80" shows that the search gave up before reaching it.
  for (int i = 0; i < 20000; ++i) huge += R"({"id":16,"codecs":"avc1"},)";
  huge += R"({"id":80,"codecs":"avc1"}]}}})";
  // The stop is requested before the token is handed out, so the search sees it from its first
  // look. The "stop requested" case has the same JSON as "real list"; only the token makes the
  // results differ.
  std::stop_source stopped;
  stopped.request_stop();
  struct Case {
    const char* name;
    Text json;
    std::stop_token stop;
    std::optional<int> chosen;
  };
  const Case cases[] = {
      {.name = "length member",
       .json = R"({"data":{"dash":{"video":{"length":2147483647}}}})",
       .stop = {},
       .chosen = std::nullopt},
      {.name = "beyond the cap", .json = huge, .stop = {}, .chosen = std::nullopt},
      {.name = "stop requested",
       .json = R"({"data":{"dash":{"video":[{"id":80,"codecs":"avc1"}]}}})",
       .stop = stopped.get_token(),
       .chosen = std::nullopt},
      {.name = "real list",
       .json = R"({"data":{"dash":{"video":[{"id":80,"codecs":"avc1"}]}}})",
       .stop = {},
       .chosen = 0},
  };
  for (const Case& c : cases) {
    // Each json begins with a brace, which substr(1) drops because the new prefix brings its own:
    // {"data":...} becomes {"code":0,"data":...}. A case whose text began otherwise would turn
    // into broken JSON here.
    const Result<PlayAnswer> playInfo = ReadPlayAnswer("{\"code\":0," + c.json.substr(1));
    ASSERT_TRUE(playInfo) << c.name;
    // The clock starts after the JSON has been read, so the two-second limit bounds the search and
    // not the parsing of the 20001 entries.
    const auto begun = std::chrono::steady_clock::now();
    const std::optional<std::size_t> chosen =
        ChooseDashVideo(playInfo->video, "80", CodecOrder::HevcFirst, c.stop);
    EXPECT_EQ(chosen, c.chosen ? std::optional<std::size_t>(*c.chosen) : std::nullopt) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(2)) << c.name;
  }
  // An object in place of the quality list doesn't fail the read. Index 5 lies well below the
  // claimed length, yet the answer is empty because no real element is there.
  const Result<PlayAnswer> lengthOnly =
      ReadPlayAnswer(R"({"code":0,"data":{"accept_quality":{"length":2147483647}}})");
  ASSERT_TRUE(lengthOnly);
  EXPECT_EQ(lengthOnly->QualityNumber(5), "");
}

// Index 3 is the last element and 4 the first one past the end. Both 4 and -1 must give an empty
// text, so a negative index may not wrap round to a huge unsigned one.
TEST(QualityNumberTest, ElementOfTheListReadOrEmpty) {
  const PlayAnswer playInfo = PlayInfoOf({}, StandardQualities());
  EXPECT_EQ(playInfo.QualityNumber(0), "80");
  EXPECT_EQ(playInfo.QualityNumber(1), "64");
  EXPECT_EQ(playInfo.QualityNumber(3), "16");
  EXPECT_EQ(playInfo.QualityNumber(4), "");
  EXPECT_EQ(playInfo.QualityNumber(-1), "");
}

// Runs a job up to its stream choice (page fetch, state read, SelectStreams).
class SelectStreamsTest : public DownloadTest {
 protected:
  // The base class is built first, so observer and state already exist when job takes them in the
  // initialiser list.
  SelectStreamsTest() : job(observer, RequestWithSettings(state.settings), {}) {
    state.settings.sessionCookie = "sessdata123";
  }

  // The order is fixed: the state is read from the fetched page, and the choice works on that
  // state. The result is false when either the fetch or the choice fails. Kind, identifier, index
  // and cookie are set anew at each call, so one test can run several cases on the same job.
  bool Select(JobKind kind, const std::string& identifier, int qualityIndex) {
    job.kind = kind;
    job.identifier = identifier;
    job.qualityIndex = qualityIndex;
    job.CookieText = "CURRENT_FNVAL=16;SESSDATA=sessdata123;";
    if (!FetchItemPage(job)) return false;
    ReadItemState(job);
    return SelectStreams(job);
  }

  // The file address carries the quality, as in /single/64.flv for 64, so the chosen address alone
  // tells which answer the job used.
  std::string SingleInfo(int quality) const {
    PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = StandardQualities();
    playShape.durlUrls = {Url("/single/" + std::to_string(quality) + ".flv")};
    return PlayInfoJson(playShape);
  }

  DownloadJob job;
};

TEST_F(SelectStreamsTest, SingleFileEpisodeAsksForTheQualityByCookie) {
  EpisodeItem item;
  item.epId = "327107";
  item.cid = "1001";
  item.bvid = "BV1ep";
  item.seriesTitle = "S";
  item.titleFormat = "L";
  // Index 1 stands for 64, while the page's own quality is set to 32. The expected address
  // /single/64.flv therefore shows that the job used the answer for the quality it asked for.
  item.playInfoByQuality = {{80, SingleInfo(80)}, {64, SingleInfo(64)}, {32, SingleInfo(32)}};
  item.pageQuality = 32;
  item.setCookies = {"buvid3=abc; Path=/"};
  site.AddEpisode(item);

  ASSERT_TRUE(Select(JobKind::Episode, "327107", 1));
  EXPECT_EQ(job.choice.form, StreamForm::SingleFile);
  EXPECT_EQ(job.choice.address, Url("/single/64.flv"));
  const auto pages = site.RequestsTo("/bangumi/play/ep327107");
  ASSERT_EQ(pages.size(), 2u);
  // The first request has just the job's own cookie text, compared whole: no quality can be named
  // before the list on that page has been read.
  EXPECT_EQ(pages[0].cookie, "CURRENT_FNVAL=16;SESSDATA=sessdata123;");
  // The first page's cookies stay in front; the quality comes last.
  ASSERT_TRUE(pages[1].cookie);
  EXPECT_TRUE(pages[1].cookie->starts_with("buvid3=abc; ")) << *pages[1].cookie;
  EXPECT_NE(pages[1].cookie->find("SESSDATA=sessdata123"), std::string::npos);
  EXPECT_TRUE(pages[1].cookie->ends_with(";CURRENT_QUALITY=64;")) << *pages[1].cookie;
  // Even plain letters are percent-encoded: "S" is byte 0x53 and "L" is byte 0x4C.
  EXPECT_EQ(job.EncodedTitle, "%53");
  EXPECT_EQ(job.EncodedLabel, "%4C");
  EXPECT_TRUE(observer.MessageTexts().empty());
}

TEST_F(SelectStreamsTest, ForcedVideoAsksThePlayUrlApiTwice) {
  VideoItem item;
  item.id = "1forced";
  item.cid = "4242";
  item.title = "F";
  // Without play information in the page, the streams have to come from the play-URL interface.
  item.shape = VideoPageShape::WithoutPlayInfo;
  item.playInfoByQuality = {{16, SingleInfo(16)}, {80, SingleInfo(80)}};
  site.AddVideo(item);

  ASSERT_TRUE(Select(JobKind::ForcedVideo, "1forced", 0));
  const auto answers = site.RequestsTo("/x/player/playurl");
  ASSERT_EQ(answers.size(), 2u);
  // The queries are compared as whole strings, so the order of the parameters counts too. The
  // first asks with qn=16 to obtain the quality list; index 0 of that list is 80, which the second
  // asks for, with the session added at the end.
  EXPECT_EQ(answers[0].query,
            "cid=4242&qn=16&type=&otype=json&fourk=1&bvid=BV1forced&fnver=0&fnval=16");
  EXPECT_EQ(answers[1].query,
            "cid=4242&qn=80&type=&otype=json&fourk=1&bvid=BV1forced&fnver=0&fnval=16"
            "&session=4f1c8e27b09a6d35e2c7f0b18a94d6e3");
  // The page is fetched once only, as the second play-URL request does the work that a second page
  // fetch does for the other kinds.
  EXPECT_EQ(site.RequestsTo("/video/BV1forced").size(), 1u);
  EXPECT_EQ(job.choice.form, StreamForm::SingleFile);
  EXPECT_EQ(job.choice.address, Url("/single/80.flv"));
  // No quality cookie on this path.
  EXPECT_EQ(answers[1].cookie->find("CURRENT_QUALITY"), std::string::npos);
}

TEST_F(SelectStreamsTest, DashVideoChoiceAndFallback) {
  struct Case {
    const char* name;
    int qualityIndex;
    std::vector<Quality> qualities;
    std::size_t pageFetches;
    int entry;
    bool fallbackMessage;
  };
  // Index 0 here names 116, which is in the quality list but has no matching video entry. That
  // separates a quality the list merely names from one that has a stream.
  const std::vector<Quality> with116 = {{116, "1080P60"}, {80, "1080P"}, {64, "720P"}};
  const Case cases[] = {
      {.name = "HEVC of 80",
       .qualityIndex = 0,
       .qualities = StandardQualities(),
       .pageFetches = 2,
       .entry = 1,
       .fallbackMessage = false},
      {.name = "AVC of 64",
       .qualityIndex = 1,
       .qualities = StandardQualities(),
       .pageFetches = 2,
       .entry = 2,
       .fallbackMessage = false},
      // The fallback keeps entry 0's quality and takes its HEVC entry, wherever the
      // site lists it.
      {.name = "116 is not offered",
       .qualityIndex = 0,
       .qualities = with116,
       .pageFetches = 1,
       .entry = 1,
       .fallbackMessage = true},
      {.name = "index outside the list",
       .qualityIndex = 7,
       .qualities = StandardQualities(),
       .pageFetches = 1,
       .entry = 1,
       .fallbackMessage = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoItem item;
    item.id = "1dash";
    item.title = "D";
    PlayAnswerShape playShape;
    playShape.qualities = c.qualities;
    playShape.video = VideoEntries();
    playShape.audio = {AudioEntry()};
    // Both qualities get the same answer, so the entry chosen depends on the quality the job asks
    // for and not on which answer the site sends.
    item.playInfoByQuality = {{64, PlayInfoJson(playShape)}, {80, PlayInfoJson(playShape)}};
    site.AddVideo(item);
    // The fixture lives through all cases, so requests and messages of the case before must go, or
    // the page count and the message list would add up.
    site.ClearRequests();
    observer.ClearEvents();

    ASSERT_TRUE(Select(JobKind::Video, "1dash", c.qualityIndex));
    const auto pages = site.RequestsTo("/video/BV1dash");
    ASSERT_EQ(pages.size(), c.pageFetches);
    // The expected cookie is derived from the chosen entry: index 1 leads to entry 2, whose id 64
    // must end the second request's cookie. In the fallback cases there is one page only, so
    // pages[1] must not be touched.
    if (c.pageFetches == 2) {
      const std::string quality = std::to_string(VideoEntries()[c.entry].id);
      EXPECT_TRUE(pages[1].cookie->ends_with(";CURRENT_QUALITY=" + quality + ";"));
    }
    EXPECT_EQ(job.choice.form, StreamForm::Dash);
    EXPECT_EQ(job.choice.videoEntry, std::optional<std::size_t>(c.entry));
    EXPECT_EQ(job.choice.address, VideoEntries()[c.entry].baseUrl);
    EXPECT_EQ(job.choice.initialisation, VideoEntries()[c.entry].initialization);
    EXPECT_EQ(observer.MessageTexts(),
              c.fallbackMessage ? std::vector<Text>{Texts().qualityFallback} : std::vector<Text>{});
  }
}

// Goes through the steps of Select by hand, because the page has to change between the first fetch
// and the choice.
TEST_F(SelectStreamsTest, FailedSecondFetchEndsTheJob) {
  VideoItem item;
  item.id = "1gone";
  item.playInfoByQuality = {{80, SingleInfo(80)}};
  site.AddVideo(item);
  job.kind = JobKind::Video;
  job.identifier = "1gone";
  ASSERT_TRUE(FetchItemPage(job));
  ReadItemState(job);
  // The page is gone by the time the quality is asked for.
  item.shape = VideoPageShape::Error;
  // Adding the item again under the same id puts the error page in place of the good one, so the
  // first fetch succeeds and the second fails.
  site.AddVideo(item);
  job.qualityIndex = 0;
  EXPECT_FALSE(SelectStreams(job));
  // The comparison is with the whole list, so the failure must be told exactly once and with no
  // fallback message beside it.
  EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().parseFailed});
}

}  // namespace
}  // namespace bv::test
