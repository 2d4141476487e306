// The lookup as a plain call: what it returns for every page shape, with no window
// anywhere; and that a stop ends it at once.
#include "lookup/item_lookup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_site.h"
#include "fake_site_api.h"
#include "lookup/cover_address.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/system_texts.h"
#include "play_info.h"
#include "test_gzip.h"
#include "test_images.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

class ItemLookupTest : public ::testing::Test {
 protected:
  ItemLookupTest() {
    settings.siteOrigin = site.origin();
    settings.apiOrigin = site.origin();
    settings.sessionCookie = "sess%2C1";
    site.AddFile("/cover/a.png", cover, "image/png");
  }

  std::string PlayInfo(int quality) {
    PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = StandardQualities();
    playShape.video = {{quality, "avc1.640032", site.origin() + "/v/video.m4s"}};
    return PlayInfoJson(playShape);
  }

  VideoItem Video(const std::string& id, VideoPageShape shape) {
    VideoItem item;
    item.id = id;
    item.cid = "279786";
    item.title = U8(u8"标题 ") + id;
    item.desc = "desc";
    item.pic = site.origin() + "/cover/a.png";
    item.shape = shape;
    item.playInfoByQuality = {{80, PlayInfo(80)}, {16, PlayInfo(16)}};
    return item;
  }

  FakeSite site;
  Settings settings;
  std::string cover = MakePng(3, 4, 200, 30, 90);
};

TEST_F(ItemLookupTest, ResultsForEveryShape) {
  site.AddVideo(Video("1page", VideoPageShape::WithPlayInfo));
  site.AddVideo(Video("1forced", VideoPageShape::WithoutPlayInfo));
  site.AddVideo(Video("1odd", VideoPageShape::NoEndMarker));
  VideoItem removed = Video("1gone", VideoPageShape::WithPlayInfo);
  removed.removedNotice = true;
  site.AddVideo(removed);
  EpisodeItem episode;
  episode.epId = "327107";
  episode.cid = "6006";
  episode.bvid = "BV1ep";
  episode.titleFormat = U8(u8"第1话");
  episode.longTitle = "start";
  episode.seriesTitle = "series";
  episode.evaluate = "about";
  episode.cover = "//127.0.0.1:1/cover.png";  // nothing listens there: no cover
  episode.playInfoByQuality = {{80, PlayInfo(80)}};
  site.AddEpisode(episode);

  struct Case {
    const char* name;
    std::optional<IdKind> kind;
    Text identifier;
    std::optional<LookupFailure> failure;
    Text message;
    LookupPath path;
    Text title, episodeLine;
    bool withCover, withQualities;
    std::size_t notices;
  };
  const Case cases[] = {
      {.name = "video page",
       .kind = IdKind::Video,
       .identifier = "1page",
       .failure = {},
       .message = {},
       .path = LookupPath::Page,
       .title = Ansi(u8"标题 1page"),
       .episodeLine = {},
       .withCover = true,
       .withQualities = true,
       .notices = 0},
      {.name = "forced path",
       .kind = IdKind::Video,
       .identifier = "1forced",
       .failure = {},
       .message = {},
       .path = LookupPath::Forced,
       .title = Ansi(u8"标题 1forced"),
       .episodeLine = {},
       .withCover = true,
       .withQualities = true,
       .notices = 1},
      {.name = "episode",
       .kind = IdKind::Episode,
       .identifier = "327107",
       .failure = {},
       .message = {},
       .path = LookupPath::Page,
       .title = "series",
       .episodeLine = Ansi(u8"第1话：start"),
       .withCover = false,
       .withQualities = true,
       .notices = 0},
      {.name = "removed video",
       .kind = IdKind::Video,
       .identifier = "1gone",
       .failure = LookupFailure::Removed,
       .message = Texts().videoGone,
       .path = LookupPath::Page,
       .title = {},
       .episodeLine = {},
       .withCover = false,
       .withQualities = false,
       .notices = 0},
      {.name = "unknown page shape",
       .kind = IdKind::Video,
       .identifier = "1odd",
       .failure = LookupFailure::Unparsable,
       .message = Texts().videoUnparsable,
       .path = LookupPath::Page,
       .title = {},
       .episodeLine = {},
       .withCover = false,
       .withQualities = false,
       .notices = 0},
      {.name = "unknown episode",
       .kind = IdKind::Episode,
       .identifier = "1",
       .failure = LookupFailure::ParseFailed,
       .message = Texts().parseFailed,
       .path = LookupPath::Page,
       .title = {},
       .episodeLine = {},
       .withCover = false,
       .withQualities = false,
       .notices = 0},
      {.name = "no kind",
       .kind = std::nullopt,
       .identifier = "1page",
       .failure = LookupFailure::NoKind,
       .message = {},
       .path = LookupPath::Page,
       .title = {},
       .episodeLine = {},
       .withCover = false,
       .withQualities = false,
       .notices = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LookupResult result = LookUpItem({c.kind, c.identifier}, settings);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.path, c.path);
    EXPECT_EQ(result.title, c.title);
    EXPECT_EQ(result.episodeLine, c.episodeLine);
    EXPECT_EQ(result.cover == cover, c.withCover);
    EXPECT_EQ(result.notices.size(), c.notices);
    if (c.withQualities) {
      EXPECT_EQ(result.qualities.size(), StandardQualities().size());
      ASSERT_FALSE(result.qualityNumbers.empty());
      EXPECT_EQ(result.qualityNumbers.front(), StandardQualities().front().number);
      EXPECT_FALSE(result.playInfo.empty());
      EXPECT_FALSE(result.cid.empty());
    } else {
      EXPECT_TRUE(result.qualities.empty());
    }
  }
}

// The cover's address comes from the page: it is fetched only from the site's
// picture hosts (here the fake site's own, as SiteOrigin names it), never beyond
// a picture's size, and never from where a redirect to another host points.
TEST_F(ItemLookupTest, TheCoverComesOnlyFromThePictureHostsWithinItsBound) {
  const std::string otherHost = "http://localhost:" + std::to_string(site.port());
  site.AddFile("/cover/big.png", std::string(kMaxCoverBytes + 1, 'p'), "image/png");
  site.AddHandler("/cover/moved", [otherHost](const ServerRequest&, ServerResponse& response) {
    response.SetRedirect(otherHost + "/cover/a.png", 302);
  });
  site.AddHandler("/cover/here", [](const ServerRequest&, ServerResponse& response) {
    response.SetRedirect("/cover/a.png", 302);
  });
  struct Case {
    const char* name;
    std::string pic;
    bool withCover;
    bool asked;  // whether the page's address was requested at all
  };
  const Case cases[] = {
      {.name = "the site's own host",
       .pic = site.origin() + "/cover/a.png",
       .withCover = true,
       .asked = true},
      {.name = "another name of the same machine",
       .pic = otherHost + "/cover/a.png",
       .withCover = false,
       .asked = false},
      {.name = "over a picture's size",
       .pic = site.origin() + "/cover/big.png",
       .withCover = false,
       .asked = true},
      {.name = "a redirect elsewhere",
       .pic = site.origin() + "/cover/moved",
       .withCover = false,
       .asked = true},
      {.name = "a redirect on the same host",
       .pic = site.origin() + "/cover/here",
       .withCover = true,
       .asked = true},
      {.name = "a user name in front of the host",
       .pic = "http://x@127.0.0.1:" + std::to_string(site.port()) + "/cover/a.png",
       .withCover = false,
       .asked = false},
      {.name = "not http", .pic = "file:///etc/hostname", .withCover = false, .asked = false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "1cover" + std::to_string(++round);
    VideoItem item = Video(id, VideoPageShape::WithPlayInfo);
    item.pic = c.pic;
    site.AddVideo(item);
    site.ClearRequests();
    const LookupResult result = LookUpItem({IdKind::Video, id}, settings);
    ASSERT_TRUE(result.Found());
    EXPECT_EQ(result.cover == cover, c.withCover);
    EXPECT_EQ(result.cover.empty(), !c.withCover);
    const std::size_t pathAt = c.pic.find("/cover/");
    const std::string path = pathAt == std::string::npos ? c.pic : c.pic.substr(pathAt);
    EXPECT_EQ(!site.RequestsTo(path).empty(), c.asked);
    // Nothing reached the picture the redirect pointed at.
    if (path == "/cover/moved") {
      EXPECT_TRUE(site.RequestsTo("/cover/a.png").empty());
    }
  }
}

// The most memory the process has taken at once so far.
std::int64_t PeakMemoryBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// A page that inflates beyond the bound is not read: not a gigabyte of zeros (which
// would take the memory), and not a real page behind padding (a cut page would pass
// for a whole one, or a page of any size for a real one).
TEST_F(ItemLookupTest, APageThatInflatesBeyondTheBoundIsAFailedLookupInBoundedMemory) {
  site.AddVideo(Video("1page", VideoPageShape::WithPlayInfo));
  const std::string padded =
      GzipCompress(std::string(kMaxInflatedBytes, ' ') + site.VideoPageText("1page"));
  const std::string bomb = GzipOfZeros(1024);
  ASSERT_LT(bomb.size(), 2u << 20);
  const auto serve = [](const std::string& body) {
    return [body](const ServerRequest&, ServerResponse& response) {
      response.SetHeader("Content-Encoding", "gzip");
      response.SetContent(body, "text/html; charset=utf-8");
    };
  };
  site.AddHandler("/video/BV1padded", serve(padded));
  site.AddHandler("/video/BV1bomb", serve(bomb));
  for (const char* id : {"1padded", "1bomb"}) {
    SCOPED_TRACE(id);
    const std::int64_t peakBefore = PeakMemoryBytes();
    const LookupResult result = LookUpItem({IdKind::Video, id}, settings);
    EXPECT_FALSE(result.Found());
    EXPECT_EQ(result.failure, LookupFailure::Unparsable);
    EXPECT_TRUE(result.title.empty());
    EXPECT_LT(PeakMemoryBytes() - peakBefore, std::int64_t{256} << 20);
  }
  // The same page without the padding is read as ever.
  EXPECT_TRUE(LookUpItem({IdKind::Video, "1page"}, settings).Found());
}

TEST_F(ItemLookupTest, AStopEndsTheLookupAtOnce) {
  std::promise<void> asked;
  auto askedOnce = std::make_shared<std::once_flag>();
  site.AddHandler("/video/", [&](const ServerRequest&, ServerResponse& response) {
    std::call_once(*askedOnce, [&] { asked.set_value(); });
    std::this_thread::sleep_for(3s);  // a site that does not answer in time
    response.status = 404;
  });
  std::stop_source stop;
  auto lookup = std::async(std::launch::async, [&] {
    return LookUpItem({IdKind::Video, "1slow"}, settings, stop.get_token());
  });
  asked.get_future().wait();
  const auto begin = std::chrono::steady_clock::now();
  stop.request_stop();
  const LookupResult result = lookup.get();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_EQ(result.failure, LookupFailure::Stopped);
}

// A visitor's answer as the site gives it: 4K and 1080P60 named without a stream,
// codecs in another order at each quality, unsorted audio, the twin fields spelled
// one way or the other stream by stream.
std::string VisitorAnswer(const std::string& origin, int quality) {
  PlayAnswerShape shape;
  shape.quality = quality;
  shape.qualities = VisitorQualities();
  shape.video = {{80, "avc1.640032", origin + "/v/avc80.m4s"},
                 {80, "hev1.1.6.L150.90", origin + "/v/hevc80.m4s"},
                 {64, "hev1.1.6.L120.90", origin + "/v/hevc64.m4s"},
                 {64, "avc1.64001F", origin + "/v/avc64.m4s"}};
  shape.audio = UnsortedAudio(origin + "/v/audio.m4s");
  shape.spelling = Spelling::Alternating;
  return PlayInfoJson(shape);
}

TEST_F(ItemLookupTest, QualitiesSayWhetherAStreamIsThereOnEveryPath) {
  FakeSiteApi api(site);
  const std::string answer = VisitorAnswer(site.origin(), 80);
  VideoItem page = Video("1visitor", VideoPageShape::WithPlayInfo);
  page.playInfoByQuality = {{80, answer}};
  site.AddVideo(page);
  VideoItem forced = Video("1visitorf", VideoPageShape::WithoutPlayInfo);
  forced.playInfoByQuality = {{16, VisitorAnswer(site.origin(), 16)}};
  site.AddVideo(forced);
  ApiVideo apiVideo;
  apiVideo.bvid = "BV1ApiVisitor";
  apiVideo.aid = "42";
  apiVideo.title = "api";
  apiVideo.parts = {{"4242", "p1", {{80, answer}}}};
  api.AddVideo(apiVideo);
  ApiEpisode episode = SampleApiEpisode();
  episode.playInfoByQuality = {{80, answer}};
  api.AddEpisode(episode);

  const std::vector<Text> descriptions = {Ansi(u8"超清 4K"),    Ansi(u8"高清 1080P60"),
                                          Ansi(u8"高清 1080P"), Ansi(u8"高清 720P"),
                                          Ansi(u8"清晰 480P"),  Ansi(u8"流畅 360P")};
  const std::vector<int> numbers = {120, 116, 80, 64, 32, 16};
  const std::vector<bool> withStream = {false, false, true, true, false, false};
  struct Case {
    IdKind kind;
    Text identifier;
    LookupPath path;
  };
  const Case cases[] = {
      {.kind = IdKind::Video, .identifier = "1visitor", .path = LookupPath::Page},
      {.kind = IdKind::Video, .identifier = "1visitorf", .path = LookupPath::Forced},
      {.kind = IdKind::Video, .identifier = "1ApiVisitor", .path = LookupPath::Page},
      {.kind = IdKind::Episode, .identifier = "606591", .path = LookupPath::Page}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const LookupResult result = LookUpItem({c.kind, c.identifier}, settings);
    ASSERT_TRUE(result.Found()) << result.message;
    EXPECT_EQ(result.path, c.path);
    EXPECT_EQ(result.qualities, descriptions);
    EXPECT_EQ(result.qualityNumbers, numbers);
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(result.HasStream(i), withStream[i]) << i;
    EXPECT_EQ(result.FirstQualityWithStream(), std::optional<std::size_t>(2));
    EXPECT_EQ(result.play.qualities[0].need, QualityNeed::Membership);
    EXPECT_EQ(result.play.video.size(), 4u);
    EXPECT_EQ(result.play.audio.size(), 3u);
  }
}

TEST_F(ItemLookupTest, IdsPassExactlyOnEveryPath) {
  FakeSiteApi api(site);
  VideoItem page = Video("1bigids", VideoPageShape::WithPlayInfo);
  page.aid = "2251799813685247";  // about 2^51
  page.cid = "35306865840";       // past 2^32
  site.AddVideo(page);
  // A cid of 14 digits, which the page's reading prints as "1.234567890123e+13":
  // the play-URL endpoint answers only the exact one.
  VideoItem forced = Video("1bigforced", VideoPageShape::WithoutPlayInfo);
  forced.cid = "12345678901234";
  site.AddVideo(forced);
  ApiVideo apiVideo;
  apiVideo.bvid = "BV1ApiBigIds";
  apiVideo.aid = "2251799813685246";
  apiVideo.parts = {{"35306865841", "p1", {{80, PlayInfo(80)}}},
                    {"35306865842", "p2", {{80, PlayInfo(80)}}}};
  api.AddVideo(apiVideo);
  ApiVideo old;  // from before BV ids: "bvid": ""
  old.bvid = "BV17x411w7KC";
  old.aid = "170001";
  old.blankBvid = true;
  old.parts = {{"279786", "p1", {{80, PlayInfo(80)}}}};
  api.AddVideo(old);
  ApiEpisode episode = SampleApiEpisode();
  episode.aid = "2251799813685245";
  episode.playInfoByQuality = {{80, PlayInfo(80)}};
  api.AddEpisode(episode);

  struct Case {
    IdKind kind;
    Text identifier;
    std::string bvid, aid, cid, epId, seasonId;
    ReferenceSource source;
  };
  const Case cases[] = {
      {.kind = IdKind::Video,
       .identifier = "1bigids",
       .bvid = "BV1bigids",
       .aid = "2251799813685247",
       .cid = "35306865840",
       .epId = "",
       .seasonId = "",
       .source = ReferenceSource::PageState},
      {.kind = IdKind::Video,
       .identifier = "1bigforced",
       .bvid = "BV1bigforced",
       .aid = "328506254",
       .cid = "12345678901234",
       .epId = "",
       .seasonId = "",
       .source = ReferenceSource::PageState},
      {.kind = IdKind::Video,
       .identifier = "BV1ApiBigIds p=2",
       .bvid = "BV1ApiBigIds",
       .aid = "2251799813685246",
       .cid = "35306865842",
       .epId = "",
       .seasonId = "",
       .source = ReferenceSource::ViewAnswer},
      {.kind = IdKind::Video,
       .identifier = "17x411w7KC",
       .bvid = "BV17x411w7KC",
       .aid = "170001",
       .cid = "279786",
       .epId = "",
       .seasonId = "",
       .source = ReferenceSource::ViewAnswer},
      {.kind = IdKind::Episode,
       .identifier = "606591",
       .bvid = "BV1pf4y1o7Kj",
       .aid = "2251799813685245",
       .cid = "35306865840",
       .epId = "606591",
       .seasonId = "42290",
       .source = ReferenceSource::SeasonAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const LookupResult result = LookUpItem({c.kind, c.identifier}, settings);
    ASSERT_TRUE(result.Found()) << result.message;
    EXPECT_EQ(result.bvid, c.bvid);
    EXPECT_EQ(result.cid, c.cid);
    EXPECT_EQ(result.reference.aid.Text(), c.aid);
    EXPECT_EQ(result.reference.cid.Text(), c.cid);
    EXPECT_EQ(result.reference.epId.Text(), c.epId);
    EXPECT_EQ(result.reference.seasonId.Text(), c.seasonId);
    EXPECT_EQ(result.reference.source, c.source);
    EXPECT_EQ(result.qualities.size(), StandardQualities().size());
  }
}

}  // namespace
}  // namespace bv::test
