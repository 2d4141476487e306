// The lookup as a plain call: what it returns for every page shape, with no window
// anywhere; that a page beyond the bound is not read; and that a stop ends it at
// once.
#include "lookup/item_lookup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_site_api.h"
#include "item_lookup_fixture.h"
#include "net/gzip.h"
#include "net/system_texts.h"
#include "test_gzip.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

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
    std::optional<FailureKind> failure;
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
       .failure = FailureKind::Removed,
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
       .failure = FailureKind::Site,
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
       .failure = FailureKind::Site,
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
       .failure = FailureKind::Usage,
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
    const ItemLookup lookup = LookUpItem({c.kind, c.identifier}, settings);
    EXPECT_EQ(KindOfFailure(lookup), c.failure);
    EXPECT_EQ(MessageOf(lookup), c.message);
    // A failure finds nothing: everything below is then empty.
    const FoundItem result = lookup.item.value_or(FoundItem{});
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

// A failure says what kind of trouble it was, with the message the user is told,
// the transfer's own words when a request got no answer, and the kind of item the
// input named (the window switches its kind on a failure too).
TEST_F(ItemLookupTest, AFailureKeepsItsKindTheCauseAndTheKindTheInputNamed) {
  FakeSiteApi api(site);
  ApiVideo refused;
  refused.bvid = "BV1ApiRefused";
  refused.parts = {{"4243", "p1", {{80, PlayInfo(80)}}}};
  api.AddVideo(refused);
  api.Refuse("/x/web-interface/view", Refusal::Code412);
  ApiEpisode limited = SampleApiEpisode();
  limited.playUrlCode = -10403;
  api.AddEpisode(limited);
  Settings unreachable = settings;
  unreachable.siteOrigin = UnreachableOrigin();
  unreachable.apiOrigin = UnreachableOrigin();
  struct Case {
    const char* name;
    const Settings* settings;
    IdKind chosen;
    Text identifier;
    IdKind kind;
    FailureKind failure;
    Text message;
    bool withCause;
  };
  const Case cases[] = {
      {.name = "an episode address while BV is chosen, the site unreachable",
       .settings = &unreachable,
       .chosen = IdKind::Video,
       .identifier = "https://www.bilibili.com/bangumi/play/ep327107",
       .kind = IdKind::Episode,
       .failure = FailureKind::Site,
       .message = Texts().parseFailed,
       .withCause = true},
      {.name = "risk control",
       .settings = &settings,
       .chosen = IdKind::Video,
       .identifier = "1ApiRefused",
       .kind = IdKind::Video,
       .failure = FailureKind::RiskControl,
       .message = Texts().riskControlRefused,
       .withCause = false},
      {.name = "a region limit",
       .settings = &settings,
       .chosen = IdKind::Episode,
       .identifier = "606591",
       .kind = IdKind::Episode,
       .failure = FailureKind::RegionOrPayment,
       .message = Texts().regionOrPaymentLimit,
       .withCause = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ItemLookup lookup = LookUpItem({c.chosen, c.identifier}, *c.settings);
    EXPECT_EQ(lookup.kind, c.kind);
    EXPECT_EQ(KindOfFailure(lookup), c.failure);
    EXPECT_EQ(MessageOf(lookup), c.message);
    EXPECT_EQ(!lookup.transferCause.empty(), c.withCause) << lookup.transferCause;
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
    const ItemLookup lookup = LookUpItem({IdKind::Video, id}, settings);
    EXPECT_FALSE(lookup.item);
    EXPECT_EQ(KindOfFailure(lookup), FailureKind::Site);
    EXPECT_EQ(MessageOf(lookup), Texts().videoUnparsable);
    EXPECT_LT(PeakMemoryBytes() - peakBefore, std::int64_t{256} << 20);
  }
  // The same page without the padding is read as ever.
  EXPECT_TRUE(LookUpItem({IdKind::Video, "1page"}, settings).item);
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
  const ItemLookup result = lookup.get();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_EQ(KindOfFailure(result), FailureKind::Stopped);
}

}  // namespace
}  // namespace bv::test
