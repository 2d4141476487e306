// The API clients against the fake site's APIs over loopback: answers, signing and
// key renewal, refusals in their kinds, and short links that may only lead to the
// site.

#include "lookup/site_api.h"

#include <gtest/gtest.h>

#include "fake_site_api.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "play_info.h"
#include "site/item_reference.h"
#include "site/json_fields.h"
#include "site/play_answer.h"
#include "test_text.h"

namespace bv::test {
namespace {

// What an answer came to, in the API clients' own kinds (None: an answer).
ApiFailure VerdictOf(const Result<ApiDocument>& answer) {
  // Folds success and failure into one value, so a table can list "answered" beside the refusals
  // and compare both the same way.
  return answer ? ApiFailure::None : ApiFailureOf(answer.error());
}

// googletest builds a new fixture for each test, so the request log and the key cache start fresh
// and the request counts below are exact. Member order matters: the API is constructed on the
// site, and the client keeps a pointer to the cookies member, which must outlive its use.
class SiteApiTest : public ::testing::Test {
 protected:
  SiteApiTest() : api(site) {
    client.apiOrigin = site.origin();
    client.cookies = &cookies;
    ApiVideo video;
    video.bvid = "BV17x411w7KC";
    video.aid = "170001";
    video.title = U8(u8"合辑");
    video.desc = "desc";
    video.pic = "http://i2.hdslb.com/bfs/archive/cover.jpg";
    PlayAnswerShape playShape;
    playShape.qualities = StandardQualities();
    // This address is only compared with what the play answer's reader returns; no test here
    // downloads from it.
    playShape.durlUrls = {"http://127.0.0.1:9/part1.flv"};
    video.parts = {{"279786", U8(u8"第一段"), {{80, PlayInfoJson(playShape)}}},
                   {"275431", U8(u8"第二段"), {{80, PlayInfoJson(playShape)}}}};
    api.AddVideo(video);
    ApiEpisode episode;
    episode.epId = "606591";
    episode.seasonId = "42290";
    episode.aid = "300876247";
    episode.bvid = "BV1pf4y1o7Kj";
    episode.cid = "35306865840";  // past 2^32, as the site's cids are
    episode.title = "1";
    episode.longTitle = U8(u8"瞒天过海");
    episode.seriesTitle = U8(u8"名侦探");
    episode.playInfoByQuality = {{80, PlayInfoJson(playShape)}};
    api.AddEpisode(episode);
  }

  // Counts the requests logged for one path since the fixture was built or the log was last
  // cleared.
  std::size_t Count(std::string_view path) const { return site.RequestsTo(path).size(); }

  FakeSite site;
  FakeSiteApi api;
  WbiKeyCache keys;
  Text cookies = "SESSDATA=secret;";
  ApiClient client;
};

TEST_F(SiteApiTest, ViewByBvidOrAid) {
  // Just one of the two ids is filled in each round, and both must lead to the same video.
  for (const auto& [bvid, aid] : {std::pair{"BV17x411w7KC", ""}, std::pair{"", "170001"}}) {
    const Result<ApiDocument> view = FetchView(client, bvid, aid);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->document.GetText("data.bvid"), "BV17x411w7KC");
    EXPECT_EQ(view->document.Count("data.pages"), 2);
    EXPECT_EQ(IdText(view->document, "data.pages[1].cid"), "275431");
  }
  // The log keeps the order of the calls, so entry 0 is the bvid lookup and entry 1 the aid
  // lookup. Comparing the whole target also proves that the id left out is not sent as a blank
  // parameter.
  EXPECT_EQ(site.Requests()[0].target, "/x/web-interface/view?bvid=BV17x411w7KC");
  EXPECT_EQ(site.Requests()[1].target, "/x/web-interface/view?aid=170001");
  const Result<ApiDocument> missing = FetchView(client, "BV1xx411c7mD", "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FailureKind::NotFound);
  EXPECT_EQ(VerdictOf(missing), ApiFailure::NotFound);
  // For NotFound the caller's own fallback text comes back unchanged; other kinds, such as
  // RiskControl, replace it with a sentence of their own.
  EXPECT_EQ(FailureText(VerdictOf(missing), Texts().videoUnparsable), Texts().videoUnparsable);
}

// The document prints numbers in 13 digits; the body as it came keeps aids of 16
// digits and subtitle ids of 19 (and their string twins) for the typed readers.
TEST_F(SiteApiTest, TheBodyKeepsIdsTheDocumentCannot) {
  ApiVideo video;
  video.bvid = "BV1BigIdView1";
  // This aid is 2^51 - 1, which a double holds exactly, so it is the 13-digit printing that loses
  // its end. The 19-digit subtitle id is beyond 2^53, where a double cannot hold every integer, so
  // it has to be read from the body's own digits.
  video.aid = "2251799813685247";
  video.parts = {{"35306865840", "p1", {}}};
  video.subtitleIds = {"1234567890123456789"};
  api.AddVideo(video);
  const Result<ApiDocument> view = FetchView(client, "BV1BigIdView1", "");
  ASSERT_TRUE(view);
  EXPECT_NE(view->document.GetText("data.aid"), "2251799813685247");
  // Parts count from 1, so this asks for the first and only part.
  const Result<ItemReference> reference = ReadViewReference(view->body, 1);
  ASSERT_TRUE(reference) << reference.error().message;
  EXPECT_EQ(reference->aid.Text(), "2251799813685247");
  EXPECT_EQ(reference->cid.Text(), "35306865840");
  const Result<SiteJson> body = ParseSiteJson(view->body);
  ASSERT_TRUE(body);
  const SiteJson& track = (*body)["data"]["subtitle"]["list"][0];
  EXPECT_EQ(IdMember(track, {"id_str", "id"}), "1234567890123456789");
  // Asking for "id" alone proves that the number itself is read exactly, not just its string twin.
  EXPECT_EQ(IdMember(track, {"id"}), "1234567890123456789");
}

TEST_F(SiteApiTest, SignedPlayUrlFetchesTheKeysOnceAndRenewsThemOnARefusal) {
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(FetchVideoPlayUrl(client, keys, "BV17x411w7KC", "275431", "80"));
  // Two signed requests but one key fetch: the second call signs with the keys the first one left
  // in the cache.
  EXPECT_EQ(Count("/x/web-interface/nav"), 1u);
  const auto signedRequest = site.RequestsTo("/x/player/wbi/playurl").at(0);
  // The parameters must appear in this order in the query, since the signature is computed over
  // the sorted text.
  EXPECT_NE(signedRequest.query.find("bvid=BV17x411w7KC&cid=275431&fnval=16"), std::string::npos);
  EXPECT_NE(signedRequest.query.find("&w_rid="), std::string::npos);

  // The site rotates its keys: one refusal, new keys, the same request signed anew.
  api.SetKeys("00112233445566778899aabbccddeeff", "ffeeddccbbaa99887766554433221100");
  // Clears the log so the counts below cover the renewal alone; otherwise the key fetch and the
  // two play requests from above would be added to them.
  site.ClearRequests();
  const Result<ApiDocument> renewed =
      FetchVideoPlayUrl(client, keys, "BV17x411w7KC", "275431", "80");
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->document.Count("data.accept_quality"), 4);
  EXPECT_EQ(Count("/x/web-interface/nav"), 1u);
  // Two play requests, the refused one and its repeat, with a single key fetch for the pair.
  EXPECT_EQ(Count("/x/player/wbi/playurl"), 2u);
}

TEST_F(SiteApiTest, RefusalsAreToldApart) {
  struct Case {
    Refusal refusal;
    ApiFailure failure;
  };
  // The closing None entry has two jobs: it shows that the same view request is answered again,
  // and it ends the refusal set by the entries before it.
  const Case cases[] = {
      {Refusal::Http412, ApiFailure::RiskControl}, {Refusal::Code412, ApiFailure::RiskControl},
      {Refusal::Code352, ApiFailure::RiskControl}, {Refusal::Code799, ApiFailure::RiskControl},
      {Refusal::Voucher, ApiFailure::RiskControl}, {Refusal::None, ApiFailure::None},
  };
  for (const Case& c : cases) {
    // Names the failing case by its number, since the loop runs the same assertion for every row.
    SCOPED_TRACE(static_cast<int>(c.refusal));
    api.Refuse("/x/web-interface/view", c.refusal);
    EXPECT_EQ(VerdictOf(FetchView(client, "BV17x411w7KC", "")), c.failure);
  }
  EXPECT_EQ(FailureText(ApiFailure::RiskControl, Texts().parseFailed),
            Utf8ToAnsi(U8(u8"站点拒绝了请求(风控),请稍后再试或登录后重试")));

  // A refusal that fresh keys do not lift is asked twice, then reported.
  api.Refuse("/x/player/wbi/playurl", Refusal::Voucher);
  EXPECT_EQ(VerdictOf(FetchVideoPlayUrl(client, keys, "BV17x411w7KC", "279786", "80")),
            ApiFailure::RiskControl);
  EXPECT_EQ(Count("/x/player/wbi/playurl"), 2u);
  // The cache is empty when this test first signs, so one fetch is for the first attempt and one
  // for the renewal. The counts also prove that the retry is bounded: a lasting refusal does not
  // loop.
  EXPECT_EQ(Count("/x/web-interface/nav"), 2u);

  ApiEpisode limited;
  limited.epId = "1";
  limited.cid = "2";
  // The fake site answers the play request with this code, which must come out as RegionOrPayment,
  // the same reading the classification table below expects.
  limited.playUrlCode = -10403;
  limited.playUrlMessage = U8(u8"抱歉您所在地区不可观看！");
  api.AddEpisode(limited);
  const Result<ApiDocument> region = FetchEpisodePlayUrl(client, "1", "2", "80");
  ASSERT_FALSE(region);
  EXPECT_EQ(region.error().kind, FailureKind::RegionOrPayment);
  // The site's own words stay with the failure, as a system text.
  EXPECT_EQ(region.error().message, Utf8ToAnsi(U8(u8"抱歉您所在地区不可观看！")));
  // The user is shown the program's own sentence for the kind, while the site's wording stays in
  // the failure's message.
  EXPECT_EQ(FailureText(VerdictOf(region), Texts().parseFailed),
            Utf8ToAnsi(U8(u8"该内容有地区或付费限制")));
  EXPECT_EQ(VerdictOf(FetchSeason(client, "", "")), ApiFailure::NotFound);
  // Has to come last, because from here on the client no longer reaches the fake site.
  client.apiOrigin = UnreachableOrigin();
  EXPECT_EQ(VerdictOf(FetchView(client, "BV17x411w7KC", "")), ApiFailure::Network);
}

// The rows also fix which sign wins. Status 412 is risk control even though its HTML body does not
// parse, while an unparsable 502 is a network failure. A code of 0 is not enough for an answer: a
// v_voucher under "data" turns it into risk control. An object without a code counts as Network.
TEST(ClassifyAnswer, EveryEnvelopeHasItsKind) {
  struct Case {
    int status;
    const char* body;
    ApiFailure failure;
  };
  const Case cases[] = {
      {.status = 200,
       .body = R"({"code":0,"message":"0","data":{"bvid":"BV1"}})",
       .failure = ApiFailure::None},
      {.status = 200,
       .body = R"({"code":0,"message":"success","result":{}})",
       .failure = ApiFailure::None},
      {.status = 412,
       .body = R"(<!DOCTYPE html><html lang="zh-cn"></html>)",
       .failure = ApiFailure::RiskControl},
      {.status = 200,
       .body = R"({"code":-412,"message":"request was banned"})",
       .failure = ApiFailure::RiskControl},
      {.status = 200,
       .body = R"({"code":-352,"message":"x","data":{"v_voucher":"voucher_1"}})",
       .failure = ApiFailure::RiskControl},
      {.status = 200, .body = R"({"code":-799,"message":"x"})", .failure = ApiFailure::RiskControl},
      {.status = 200,
       .body = R"({"code":0,"message":"0","data":{"v_voucher":"voucher_1"}})",
       .failure = ApiFailure::RiskControl},
      {.status = 200,
       .body = R"({"code":-10403,"message":"x"})",
       .failure = ApiFailure::RegionOrPayment},
      {.status = 200, .body = R"({"code":62002,"message":"x"})", .failure = ApiFailure::Removed},
      {.status = 200, .body = R"({"code":62012,"message":"x"})", .failure = ApiFailure::Removed},
      {.status = 200, .body = R"({"code":-404,"message":"x"})", .failure = ApiFailure::NotFound},
      {.status = 200, .body = R"({"code":-400,"message":"x"})", .failure = ApiFailure::Refused},
      {.status = 200, .body = R"({"message":"no code"})", .failure = ApiFailure::Network},
      {.status = 0, .body = "", .failure = ApiFailure::Network},
      {.status = 502, .body = "Bad Gateway", .failure = ApiFailure::Network},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    JsonDocument answer;
    // An answer counts as parsed only if it is a JSON object; the && keeps TypeOf from being asked
    // after a failed parse.
    const bool parsed = answer.Parse(c.body) && answer.TypeOf() == JsonType::Object;
    EXPECT_EQ(ClassifyAnswer(c.status, answer, parsed), c.failure);
  }
  // Removed has a text of its own whatever fallback is passed, while Refused returns the fallback.
  EXPECT_EQ(FailureText(ApiFailure::Removed, Texts().videoUnparsable), Texts().videoGone);
  EXPECT_EQ(FailureText(ApiFailure::Refused, Texts().parseFailed), Texts().parseFailed);
}

// Every verdict of an answer survives its trip through a Failure's kind, so callers
// that branch on it see what they saw before.
TEST(ClassifyAnswer, EveryFailureKeepsItsKindThroughAFailure) {
  struct Case {
    ApiFailure failure;
    FailureKind kind;
  };
  const Case cases[] = {
      {.failure = ApiFailure::Network, .kind = FailureKind::Network},
      {.failure = ApiFailure::RiskControl, .kind = FailureKind::RiskControl},
      {.failure = ApiFailure::RegionOrPayment, .kind = FailureKind::RegionOrPayment},
      {.failure = ApiFailure::Removed, .kind = FailureKind::Removed},
      {.failure = ApiFailure::NotFound, .kind = FailureKind::NotFound},
      {.failure = ApiFailure::Refused, .kind = FailureKind::Site},
  };
  // Checks both directions, so the two mappings must stay inverse on these six pairs. Refused
  // travels as FailureKind::Site; an ApiFailure added later needs its own row and its own kind, or
  // it would come back as something else.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    EXPECT_EQ(FailureKindOf(c.failure), c.kind);
    EXPECT_EQ(ApiFailureOf(Failure{c.kind, {}, {}, 0}), c.failure);
  }
  // Kinds no answer has (a reader's, a local one) are refusals of the item.
  for (const FailureKind kind : {FailureKind::Login, FailureKind::Disk, FailureKind::Internal})
    EXPECT_EQ(ApiFailureOf(Failure{kind, {}, {}, 0}), ApiFailure::Refused);
}

TEST_F(SiteApiTest, SeasonAndEpisodePlayUrl) {
  for (const auto& [epId, seasonId] : {std::pair{"606591", ""}, std::pair{"", "42290"}}) {
    const Result<ApiDocument> season = FetchSeason(client, epId, seasonId);
    ASSERT_TRUE(season);
    // This cid has 11 digits, within the 13 the document prints, so it can be read from the
    // document without going back to the body.
    EXPECT_EQ(IdText(season->document, "result.episodes[0].cid"), "35306865840");
    EXPECT_EQ(season->document.GetText("result.title"), Utf8ToAnsi(U8(u8"名侦探")));
  }
  const Result<ApiDocument> play = FetchEpisodePlayUrl(client, "606591", "35306865840", "80");
  ASSERT_TRUE(play);
  // The stream data sits under "result" (beside the inner "result": "suee"), where
  // the play answer's reader finds it in the body as it came.
  const Result<PlayAnswer> read = ReadPlayAnswer(play->body);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->qualities.size(), 4u);
  // Must be an ASSERT, because the next line takes the front of the segments and of their
  // addresses.
  ASSERT_TRUE(read->IsSingleFile());
  EXPECT_EQ(read->segments.front().addresses.front(), "http://127.0.0.1:9/part1.flv");
}

TEST_F(SiteApiTest, ShortLinksLeadOnlyToTheSite) {
  api.AddShortLink("5x4wy5f", "https://www.bilibili.com/video/BV1oM4y1G7LW?p=2&unique_k=x");
  // The fake site's own origin is passed as the allowed site below, so a link back to it is
  // accepted just as the public site is.
  api.AddShortLink("local", site.origin() + "/bangumi/play/ep606591");
  api.AddShortLink("away", "https://evil.example/video/BV1oM4y1G7LW");
  // Everything before the '@' is user information, so the host is the part after it. A check that
  // only compared the start of the address would let this one through.
  api.AddShortLink("dressed", "https://www.bilibili.com@evil.example/video/BV1oM4y1G7LW");

  // The kind passed in is deliberately the wrong one, here and in the next call: the address
  // behind the link decides what the item is.
  const Result<ItemInput> video =
      ResolveShortLink(api.ShortLinkOrigin(), "5x4wy5f", site.origin(), IdKind::Episode);
  ASSERT_TRUE(video) << video.error().message;
  EXPECT_EQ(video->form, InputForm::BvId);
  // The id comes back without its "BV" prefix, the part number is taken from p=2, and the extra
  // unique_k parameter does no harm.
  EXPECT_EQ(video->id, "1oM4y1G7LW");
  EXPECT_EQ(video->part, 2);
  const Result<ItemInput> episode =
      ResolveShortLink(api.ShortLinkOrigin(), "local", site.origin(), IdKind::Video);
  ASSERT_TRUE(episode) << episode.error().message;
  EXPECT_EQ(episode->form, InputForm::EpisodeId);
  EXPECT_EQ(episode->kind, IdKind::Episode);
  const struct {
    const char* code;
    ApiFailure failure;
  } refusals[] = {{"away", ApiFailure::Refused},
                  {"dressed", ApiFailure::Refused},
                  {"unknown", ApiFailure::NotFound}};
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.code);
    const Result<ItemInput> refused =
        ResolveShortLink(api.ShortLinkOrigin(), c.code, site.origin(), IdKind::Video);
    ASSERT_FALSE(refused);
    EXPECT_EQ(ApiFailureOf(refused.error()), c.failure);
  }
  // One request per link, none with a cookie; the redirect was never followed.
  const auto requests = site.Requests();
  // Two accepted links and three refused ones make five. Following the "local" redirect would have
  // put a sixth request into this same log.
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(request.path.rfind("/b23/", 0), 0u) << request.path;
    EXPECT_FALSE(request.cookie.has_value());
  }
}

}  // namespace
}  // namespace bv::test
