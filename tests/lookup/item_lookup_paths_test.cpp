// What a found item carries on every path (page, forced, the APIs, an episode):
// its qualities with whether each has a stream, and its ids exactly.
#include <gtest/gtest.h>

#include "fake_site_api.h"
#include "item_lookup_fixture.h"

namespace bv::test {
namespace {

// A visitor's answer as the site gives it: 4K and 1080P60 named without a stream,
// codecs in another order at each quality, unsorted audio, the twin fields spelled
// one way or the other stream by stream.
std::string VisitorAnswer(const std::string& origin, int quality) {
  // Runs one lookup against four sources, namely a page with play info, a page without it, the
  // video API and the episode API, and demands the same result from each. The first test gives all
  // four the visitor's answer built here and compares the list of qualities with the streams
  // behind it. The second gives them ids too long for careless number handling and compares these
  // digit by digit. Items must be registered with the fake site or its API before LookUpItem is
  // called, and the fixture's settings point both origins at that one site.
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
  // Adds the API's answers to the fixture's own site, so pages and API calls reach the same
  // server.
  FakeSiteApi api(site);
  const std::string answer = VisitorAnswer(site.origin(), 80);
  VideoItem page = Video("1visitor", VideoPageShape::WithPlayInfo);
  page.playInfoByQuality = {{80, answer}};
  site.AddVideo(page);
  // This page carries no play info, which is what leads to LookupPath::Forced. The only answer on
  // offer is keyed 16, yet the streams in it are still those of 80 and 64.
  VideoItem forced = Video("1visitorf", VideoPageShape::WithoutPlayInfo);
  forced.playInfoByQuality = {{16, VisitorAnswer(site.origin(), 16)}};
  site.AddVideo(forced);
  // Registered with the API alone and not as a page, so this id's result has to come from there.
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
  // Runs in step with descriptions and withStream: index 2 is "高清 1080P", number 80, with a
  // stream. A change to one list needs the same change in the other two.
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
    const ItemLookup lookup = LookUpItem({c.kind, c.identifier}, settings);
    // Must stop the test on failure, since the next line dereferences the item; the message shows
    // what the lookup reported.
    ASSERT_TRUE(lookup.item) << MessageOf(lookup);
    const FoundItem& result = *lookup.item;
    EXPECT_EQ(result.path, c.path);
    EXPECT_EQ(result.qualities, descriptions);
    EXPECT_EQ(result.qualityNumbers, numbers);
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(result.HasStream(i), withStream[i]) << i;
    // An index into the list, not a quality number: 120 at 0 and 116 at 1 have no stream, so 80 at
    // 2 is the first that does.
    EXPECT_EQ(result.FirstQualityWithStream(), std::optional<std::size_t>(2));
    // The 4K entry stays in the list without a stream and says what it takes to get one.
    EXPECT_EQ(result.play.qualities[0].need, QualityNeed::Membership);
    // Both codecs at both qualities are kept, 2 * 2 = 4; the lookup doesn't cut them down to one
    // stream per quality.
    EXPECT_EQ(result.play.video.size(), 4u);
    EXPECT_EQ(result.play.audio.size(), 3u);
  }
}

TEST_F(ItemLookupTest, IdsPassExactlyOnEveryPath) {
  FakeSiteApi api(site);
  VideoItem page = Video("1bigids", VideoPageShape::WithPlayInfo);
  page.aid = "2251799813685247";  // about 2^51
  // Cut to 32 bits this would read 947127472, that is 35306865840 - 8 * 4294967296, so a narrow
  // integer anywhere on the way shows up.
  page.cid = "35306865840";       // past 2^32
  site.AddVideo(page);
  // A cid of 14 digits, which the page's reading prints as "1.234567890123e+13":
  // the play-URL endpoint answers only the exact one.
  VideoItem forced = Video("1bigforced", VideoPageShape::WithoutPlayInfo);
  // Read back from that printed form it would be 12345678901230, with the last digit lost.
  forced.cid = "12345678901234";
  site.AddVideo(forced);
  ApiVideo apiVideo;
  apiVideo.bvid = "BV1ApiBigIds";
  apiVideo.aid = "2251799813685246";
  // The two cids differ by one, so taking the wrong part or rounding the number gives a visible
  // mismatch.
  apiVideo.parts = {{"35306865841", "p1", {{80, PlayInfo(80)}}},
                    {"35306865842", "p2", {{80, PlayInfo(80)}}}};
  api.AddVideo(apiVideo);
  ApiVideo old;  // from before BV ids: "bvid": ""
  old.bvid = "BV17x411w7KC";
  old.aid = "170001";
  // With the answer's own bvid blank, the BV id expected below can't be copied from that field.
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
    // Kept as text so that the comparison itself can't round anything. Videos leave epId and
    // seasonId empty, which checks that no stray value appears there.
    std::string bvid, aid, cid, epId, seasonId;
    ReferenceSource source;
  };
  // The source column follows where the ids were read: both pages give PageState, even the forced
  // one, the video API gives ViewAnswer and the episode gives SeasonAnswer. No aid is set above
  // for "1bigforced", so its 328506254 is the value the fake site's item has by default.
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
    const ItemLookup lookup = LookUpItem({c.kind, c.identifier}, settings);
    ASSERT_TRUE(lookup.item) << MessageOf(lookup);
    const FoundItem& result = *lookup.item;
    EXPECT_EQ(result.bvid, c.bvid);
    // The cid is held twice, as plain text and inside the reference, and both must match the same
    // expected digits.
    EXPECT_EQ(result.cid, c.cid);
    EXPECT_EQ(result.reference.aid.Text(), c.aid);
    EXPECT_EQ(result.reference.cid.Text(), c.cid);
    EXPECT_EQ(result.reference.epId.Text(), c.epId);
    EXPECT_EQ(result.reference.seasonId.Text(), c.seasonId);
    EXPECT_EQ(result.reference.source, c.source);
    // PlayInfo puts in a single stream but names all the standard qualities, so the full count
    // shows that those without a stream are still listed.
    EXPECT_EQ(result.qualities.size(), StandardQualities().size());
  }
}

}  // namespace
}  // namespace bv::test
