// The fake site has to cut exactly like the real one: these checks run the
// program's own extraction over its pages, so the lookup and download suites can
// trust the shapes they ask for.
#include "fake_site.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "lookup/page_state.h"
#include "net/code_pages.h"
#include "play_info.h"
#include "site/play_answer.h"
#include "test_text.h"

namespace bv::test {
namespace {

// The number goes into both the answer's quality and its stream address, so PlayInfoOf(80) names
// /v/80.flv and PlayInfoOf(64) names /v/64.flv. Comparing a text cut from a page with one of them
// therefore shows which quality the page embedded.
std::string PlayInfoOf(int quality) {
  PlayAnswerShape playShape;
  playShape.quality = quality;
  playShape.qualities = StandardQualities();
  playShape.durlUrls = {"http://127.0.0.1:1/v/" + std::to_string(quality) + ".flv"};
  return PlayInfoJson(playShape);
}

// Carries play information for 80 and 64 but names 64 as its own quality, so a page that shows 80
// can only have followed a cookie. The title mixes Chinese text, a slash and an emoji, which sends
// more than plain ASCII through the page and the ANSI conversion.
VideoItem Video(VideoPageShape shape, int extraScripts = 0) {
  VideoItem item;
  item.id = "1xK4y1s7Ab";
  item.cid = "279786";
  item.title = U8(u8"标题/副标题: 测试 🎮");
  item.desc = U8(u8"简介");
  item.pic = "http://127.0.0.1:1/cover/a.png";
  item.shape = shape;
  item.extraScripts = extraScripts;
  item.playInfoByQuality = {{80, PlayInfoOf(80)}, {64, PlayInfoOf(64)}};
  item.pageQuality = 64;
  return item;
}

// Has play information for 80 alone, which is the text the Standard page has to embed. The cover
// address comes without a scheme.
EpisodeItem Episode(EpisodePageShape shape) {
  EpisodeItem item;
  item.epId = "327107";
  item.cid = "183629543";
  item.bvid = "BV1Xa411c7Fz";
  item.titleFormat = U8(u8"第1话");
  item.longTitle = U8(u8"初遇");
  item.seriesTitle = U8(u8"某科学的超电磁炮T");
  item.evaluate = U8(u8"简介");
  item.cover = "//127.0.0.1:1/cover/ep.png";
  item.shape = shape;
  item.playInfoByQuality = {{80, PlayInfoOf(80)}};
  return item;
}

TEST(FakeSiteTest, VideoPagesGiveTheStateTextsOfTheirShape) {
  FakeSite site;
  struct Case {
    VideoPageShape shape;
    int extraScripts;
    // The number of texts ExtractPageState has to return; the two entries below are indexes into
    // that result.
    std::size_t count;
    int playInfoEntry, stateEntry;  // -1: none
  };
  // How the entries shift: with play information the state sits at 2 of 3 texts; without it the
  // state moves up to 1; one extra script pushes it to 3 of 4 while the play information stays at
  // 1. A page without an end marker and the error page both come back as one text, so there is no
  // entry to look at.
  const Case cases[] = {
      {.shape = VideoPageShape::WithPlayInfo,
       .extraScripts = 0,
       .count = 3,
       .playInfoEntry = 1,
       .stateEntry = 2},
      {.shape = VideoPageShape::WithoutPlayInfo,
       .extraScripts = 0,
       .count = 2,
       .playInfoEntry = -1,
       .stateEntry = 1},
      {.shape = VideoPageShape::WithPlayInfo,
       .extraScripts = 1,
       .count = 4,
       .playInfoEntry = 1,
       .stateEntry = 3},
      {.shape = VideoPageShape::NoEndMarker,
       .extraScripts = 0,
       .count = 1,
       .playInfoEntry = -1,
       .stateEntry = -1},
      {.shape = VideoPageShape::Error,
       .extraScripts = 0,
       .count = 1,
       .playInfoEntry = -1,
       .stateEntry = -1},
  };
  for (const auto& c : cases) {
    // Every case uses the same id, so the page asked for next has to be that of the item added
    // last.
    site.AddVideo(Video(c.shape, c.extraScripts));
    const auto texts =
        ExtractPageState(Utf8ToAnsi(site.VideoPageText("1xK4y1s7Ab")), VideoPageMarker);
    // Has to stop the test rather than only note a failure: the entries below index the vector,
    // and a shorter result would be read past its end.
    ASSERT_EQ(texts.size(), c.count) << static_cast<int>(c.shape);
    if (c.playInfoEntry >= 0) {
      // The page was converted to ANSI before it was cut, so the expected text goes through the
      // same conversion.
      EXPECT_EQ(texts[c.playInfoEntry], Utf8ToAnsi(PlayInfoOf(64)));
    }
    if (c.stateEntry >= 0) {
      EXPECT_NE(texts[c.stateEntry].find("\"videoData\""), std::string::npos);
      // The state writes slashes as the site does.
      EXPECT_NE(texts[c.stateEntry].find("\\u002F\\u002F127.0.0.1"), std::string::npos);
    }
  }
}

TEST(FakeSiteTest, EpisodePagesGiveTheStateTextsOfTheirShape) {
  FakeSite site;
  const std::pair<EpisodePageShape, std::size_t> cases[] = {
      {EpisodePageShape::Standard, 4},
      {EpisodePageShape::WithoutPlayInfo, 3},
      {EpisodePageShape::StateOnly, 2},
      {EpisodePageShape::Error, 1},
  };
  // The counts fall from 4 to 1 as the shapes carry less. Only Standard is looked into further,
  // with play information at 1 and the state at 3.
  for (const auto& [shape, count] : cases) {
    site.AddEpisode(Episode(shape));
    const auto texts =
        ExtractPageState(Utf8ToAnsi(site.EpisodePageText("327107")), EpisodePageMarker);
    ASSERT_EQ(texts.size(), count) << static_cast<int>(shape);
    if (shape == EpisodePageShape::Standard) {
      EXPECT_EQ(texts[1], Utf8ToAnsi(PlayInfoOf(80)));
      EXPECT_NE(texts[3].find("\"mediaInfo\""), std::string::npos);
    }
  }
}

TEST(FakeSiteTest, PageQualityFollowsTheCurrentQualityCookie) {
  FakeSite site;
  site.AddVideo(Video(VideoPageShape::WithPlayInfo));
  // Entry 1 is the play information for this shape, as the first case of the video page test
  // establishes. The item is added once and only the cookie differs between calls.
  const auto playInfo = [&](const std::string& cookie) {
    return ExtractPageState(Utf8ToAnsi(site.VideoPageText("1xK4y1s7Ab", cookie)),
                            VideoPageMarker)[1];
  };
  EXPECT_EQ(playInfo(""), Utf8ToAnsi(PlayInfoOf(64)));
  // The quality stands last, behind other cookies and without spaces after the semicolons, so the
  // whole header has to be searched.
  EXPECT_EQ(playInfo("a=1; CURRENT_FNVAL=16;SESSDATA=x;CURRENT_QUALITY=80;"),
            Utf8ToAnsi(PlayInfoOf(80)));
  // A quality the item lacks leaves the page at its own.
  EXPECT_EQ(playInfo("CURRENT_QUALITY=116;"), Utf8ToAnsi(PlayInfoOf(64)));
}

// Each spelling of the twin fields writes what it says and leaves out the other,
// and the program's reader finds the same streams in every one of them.
TEST(FakeSiteTest, PlayAnswersSpellTheirTwinFieldsAsAsked) {
  // Both video streams have id 80 and differ in codec and address, so a reader that kept one
  // stream for each quality would fail the size check below.
  PlayAnswerShape shape;
  shape.qualities = VisitorQualities();
  shape.video = {{80, "avc1.640032", "https://a.example/avc80"},
                 {80, "hev1.1.6.L150.90", "https://a.example/hevc80"}};
  shape.audio = UnsortedAudio("https://a.example/audio");
  struct Case {
    Spelling spelling;
    bool camel, snake;  // in the first stream
  };
  // Alternating expects the same as CamelOnly because the flags describe the first stream alone.
  const Case cases[] = {{.spelling = Spelling::Both, .camel = true, .snake = true},
                        {.spelling = Spelling::CamelOnly, .camel = true, .snake = false},
                        {.spelling = Spelling::SnakeOnly, .camel = false, .snake = true},
                        {.spelling = Spelling::Alternating, .camel = true, .snake = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.spelling));
    shape.spelling = c.spelling;
    const std::string text = PlayInfoJson(shape);
    const auto json = nlohmann::json::parse(text);
    const auto& first = json["data"]["dash"]["video"][0];
    // The raw JSON is checked for the spelling, the address and the segment field together;
    // ReadPlayAnswer then has to give the same result whatever the spelling was.
    EXPECT_EQ(first.contains("baseUrl") && first.contains("SegmentBase"), c.camel);
    EXPECT_EQ(first.contains("base_url") && first.contains("segment_base"), c.snake);
    const Result<PlayAnswer> read = ReadPlayAnswer(text);
    // The checks below dereference the result, so a failed read has to end the test here.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->video.size(), 2u);
    // The spelling was checked on the first stream and the values are checked on the second, so
    // both entries take part in each round.
    EXPECT_EQ(read->video[1].addresses, std::vector<std::string>{"https://a.example/hevc80"});
    EXPECT_EQ(read->video[1].initialization, "0-927");
    EXPECT_EQ(read->video[1].codecid, 12);
    // 4K and 1080P60 are named without a stream, and say what they need.
    EXPECT_FALSE(read->qualities[0].hasStream);
    EXPECT_EQ(read->qualities[0].need, QualityNeed::Membership);
    EXPECT_TRUE(read->qualities[2].hasStream);
    std::vector<int> audio;
    for (const auto& stream : read->audio) audio.push_back(stream.id);
    // Compared as an ordered list: 30232, 30280, 30216 neither rises nor falls, so a reader that
    // sorted the streams would fail.
    EXPECT_EQ(audio, (std::vector<int>{30232, 30280, 30216}));
  }
}

// A cookie that is present but empty gives "", a missing one gives nullopt, and callers can tell
// the two apart. The value comes back undecoded, with %2C left as it is, and the space after a
// semicolon does not become part of the next name.
TEST(FakeSiteTest, CookieValueReadsTheLastOccurrence) {
  EXPECT_EQ(CookieValue("CURRENT_FNVAL=16;SESSDATA=ab%2Ccd;", "SESSDATA"), "ab%2Ccd");
  EXPECT_EQ(CookieValue("SESSDATA=;", "SESSDATA"), "");
  EXPECT_EQ(CookieValue("q=1; q=2", "q"), "2");
  EXPECT_EQ(CookieValue("a=1", "SESSDATA"), std::nullopt);
}

// The benchmark serves the site from an address of its own: the origin has to name
// the address the site listens on, and the requests there are recorded as usual.
TEST(FakeSiteTest, ServesAndNamesAnotherAddressItIsGiven) {
  FakeSite site("127.0.0.2");
  site.AddVideo(Video(VideoPageShape::WithPlayInfo));
  // Only the part up to the colon is compared, since the port is whatever the site reports.
  ASSERT_TRUE(site.origin().starts_with("http://127.0.0.2:")) << site.origin();
  const HttpResult answer = HttpGet("127.0.0.2", site.port(), "/video/BV1xK4y1s7Ab");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(site.RequestsTo("/video/BV1xK4y1s7Ab").size(), 1u);
  // An address that cannot be used has to fail in the constructor, before a test could send
  // requests to it.
  EXPECT_THROW(FakeSite("not an address"), std::runtime_error);
}

}  // namespace
}  // namespace bv::test
