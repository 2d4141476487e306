// The item reference readers: ids exact past 2^32 and 2^53 (string twins), the
// envelopes and nestings of each answer, the BV id of old answers, and the error
// shapes as failures that say why.
#include "site/item_reference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bv {
namespace {

// Wraps `data`, which must itself be JSON text, in the envelope of a successful answer.
std::string View(const std::string& data) {
  return R"({"code":0,"message":"0","ttl":1,"data":)" + data + "}";
}

// Reads one view answer per case and compares the ids as text, so a single lost digit fails the
// test.
TEST(ItemReferenceTest, ViewAnswersGiveExactIds) {
  struct Case {
    const char* name;
    std::string body;
    // The part asked for. It is matched with the "page" number and not with the position in the
    // list: in the first case part 2 is listed first and gives cid 35306865840.
    int part;
    std::string bvid, aid, cid;
    // Tells whether the BV id was in the answer, was worked out from the aid, or is missing.
    BvidOrigin origin;
  };
  // An id must not pass through a double on the way: 1234567890123456789 would come out as
  // 1234567890123456768. Where the answer itself has already rounded the number, the "cid_str"
  // beside it is used. The id "BV1/../x" is treated like an empty one, so the BV id is worked out
  // from the aid instead.
  const Case cases[] = {
      {.name = "cid past 2^32, part from an unordered list",
       .body = View(R"({"bvid":"BV1xx411c7XX","aid":123456,"cid":654321,"pages":[
         {"cid":35306865840,"page":2,"part":"b"},{"cid":654321,"page":1,"part":"a"}]})"),
       .part = 2,
       .bvid = "BV1xx411c7XX",
       .aid = "123456",
       .cid = "35306865840",
       .origin = BvidOrigin::Answer},
      {.name = "aid near 2^51",
       .body = View(R"({"bvid":"BV1ab411c7XY","aid":2251799813685247,"cid":1,"pages":[]})"),
       .part = 1,
       .bvid = "BV1ab411c7XY",
       .aid = "2251799813685247",
       .cid = "1",
       .origin = BvidOrigin::Answer},
      {.name = "ids as strings and whole floats",
       .body = View(R"({"bvid":"BV1ab411c7XY","aid":"170001","cid":279786.0})"),
       .part = 1,
       .bvid = "BV1ab411c7XY",
       .aid = "170001",
       .cid = "279786",
       .origin = BvidOrigin::Answer},
      {.name = "view/detail nests the view",
       .body = View(R"({"View":{"bvid":"BV1ab411c7XY","aid":9,"cid":10}})"),
       .part = 1,
       .bvid = "BV1ab411c7XY",
       .aid = "9",
       .cid = "10",
       .origin = BvidOrigin::Answer},
      {.name = "an id past 2^53 keeps every digit",
       .body = View(R"({"bvid":"BV1ab411c7XY","aid":1,"cid":1234567890123456789})"),
       .part = 1,
       .bvid = "BV1ab411c7XY",
       .aid = "1",
       .cid = "1234567890123456789",
       .origin = BvidOrigin::Answer},
      {.name = "a string twin wins over the number that lost digits",
       .body = View(
           R"({"bvid":"BV1ab411c7XY","aid":1,"cid":1.2345678901234568e18,"cid_str":"1234567890123456789"})"),
       .part = 1,
       .bvid = "BV1ab411c7XY",
       .aid = "1",
       .cid = "1234567890123456789",
       .origin = BvidOrigin::Answer},
      {.name = "old answer: the BV id from the aid",
       .body = View(R"({"bvid":"","aid":170001,"cid":279786})"),
       .part = 1,
       .bvid = "BV17x411w7KC",
       .aid = "170001",
       .cid = "279786",
       .origin = BvidOrigin::FromAid},
      {.name = "old answer with an aid past 32 bits: no guess",
       .body = View(R"({"bvid":"","aid":4294967297,"cid":279786})"),
       .part = 1,
       .bvid = "",
       .aid = "4294967297",
       .cid = "279786",
       .origin = BvidOrigin::None},
      {.name = "a BV id that cannot go into an address",
       .body = View(R"({"bvid":"BV1/../x","aid":170001,"cid":5})"),
       .part = 1,
       .bvid = "BV17x411w7KC",
       .aid = "170001",
       .cid = "5",
       .origin = BvidOrigin::FromAid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<ItemReference> read = ReadViewReference(c.body, c.part);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->kind, IdKind::Video);
    EXPECT_EQ(read->source, ReferenceSource::ViewAnswer);
    EXPECT_EQ(read->bvid, c.bvid);
    EXPECT_EQ(read->bvidOrigin, c.origin);
    // The note is empty exactly when the BV id came with the answer; one worked out or missing has
    // to be explained.
    EXPECT_EQ(read->note.empty(), c.origin == BvidOrigin::Answer);
    EXPECT_EQ(read->aid.Text(), c.aid);
    EXPECT_EQ(read->cid.Text(), c.cid);
    EXPECT_EQ(read->part, c.part);
  }
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and lead to the BV id of a different
  // video, so none is made and the note names the aid.
  const Result<ItemReference> big =
      ReadViewReference(View(R"({"bvid":"","aid":4294967297,"cid":5})"), 1);
  ASSERT_TRUE(big);
  EXPECT_NE(big->note.find("4294967297"), std::string::npos) << big->note;
}

// Each body must give a failure of the right kind with a message to show, whatever shape the
// refusal takes: null data, a payload beside the error, no message, or no JSON at all.
TEST(ItemReferenceTest, ErrorShapesAndMissingPartsAreFailuresThatSayWhy) {
  struct Case {
    const char* name;
    std::string body;
    FailureKind kind;
  };
  // A code other than 0 decides even when there is a payload, as with -101. A code of 0 is not
  // enough either: without a payload or a video in it the answer is a Site failure.
  const Case cases[] = {
      {.name = "data null",
       .body = R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})",
       .kind = FailureKind::RiskControl},
      {.name = "a voucher",
       .body = R"({"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}})",
       .kind = FailureKind::RiskControl},
      {.name = "no data, no ttl",
       .body = R"({"code":-10403,"message":"抱歉您所在地区不可观看！"})",
       .kind = FailureKind::RegionOrPayment},
      {.name = "an error with a payload",
       .body = R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false}})",
       .kind = FailureKind::Login},
      {.name = "removed",
       .body = R"({"code":62002,"message":"稿件不可见","ttl":1})",
       .kind = FailureKind::Removed},
      // The reason is the code alone where the answer gives no text for it.
      {.name = "a refusal without a message",
       .body = R"({"code":-404})",
       .kind = FailureKind::NotFound},
      {.name = "a message that is no text",
       .body = R"({"code":-352,"message":{"v_voucher":"voucher_1"}})",
       .kind = FailureKind::RiskControl},
      {.name = "a captcha page",
       .body = "<!DOCTYPE html><title>验证码_哔哩哔哩</title>",
       .kind = FailureKind::RiskControl},
      {.name = "not JSON", .body = "upstream error", .kind = FailureKind::Site},
      {.name = "success without a payload",
       .body = R"({"code":0,"message":"0","ttl":1})",
       .kind = FailureKind::Site},
      {.name = "no such part",
       .body = View(R"({"bvid":"BV1ab411c7XY","aid":1,"cid":2,"pages":[{"cid":2,"page":1}]})"),
       .kind = FailureKind::NotFound},
      {.name = "no video at all", .body = View(R"({"title":"x"})"), .kind = FailureKind::Site},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Part 3 matters to the "no such part" case alone, whose list holds only page 1; the other
    // bodies fail for their own reasons.
    const Result<ItemReference> read = ReadViewReference(c.body, 3);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, c.kind) << read.error().message;
    // Holds for {"code":-404} too, where the answer has no text and the message must be made from
    // the code.
    EXPECT_FALSE(read.error().message.empty());
  }
}

// Reads the state objects embedded in pages. A part that is not listed is no failure here, unlike
// in a view answer: the page's own cid stands in.
TEST(ItemReferenceTest, PageStatesOfBothKinds) {
  // The state's own cid ends in 840 and belongs to page 1; asking for part 2 must take the one
  // ending in 841 from the list.
  const Result<ItemReference> video = ReadVideoStateReference(
      R"({"aid":2251799813685247,"bvid":"BV1ab411c7XY","p":2,"videoData":{"bvid":"BV1ab411c7XY",
        "aid":2251799813685247,"cid":35306865840,"pages":[{"cid":35306865840,"page":1},{"cid":35306865841,"page":2}]}})",
      2);
  ASSERT_TRUE(video) << video.error().message;
  EXPECT_EQ(video->aid.Text(), "2251799813685247");
  EXPECT_EQ(video->cid.Text(), "35306865841");
  EXPECT_EQ(video->source, ReferenceSource::PageState);
  // A part the page does not list leaves the page's own cid.
  EXPECT_EQ(
      ReadVideoStateReference(R"({"videoData":{"bvid":"BV1a","cid":7,"pages":[]}})", 5)->cid.Text(),
      "7");

  struct Case {
    const char* name;
    std::string state;
    // Empty where the state has no such id; a missing season does not fail the read.
    std::string epId, seasonId, cid;
  };
  // The same ids come under two sets of names, "id" or "ep_id" and "ssId" or "season_id", and as a
  // number or a string.
  const Case cases[] = {
      {.name = "classic names",
       .state =
           R"({"epInfo":{"id":374717,"aid":1,"bvid":"BV1a","cid":497352471},"mediaInfo":{"ssId":33802}})",
       .epId = "374717",
       .seasonId = "33802",
       .cid = "497352471"},
      {.name = "newer names",
       .state =
           R"({"epInfo":{"ep_id":"374717","aid":1,"bvid":"BV1a","cid":35306865840},"mediaInfo":{"season_id":42290}})",
       .epId = "374717",
       .seasonId = "42290",
       .cid = "35306865840"},
      {.name = "no season",
       .state = R"({"epInfo":{"id":5,"cid":6}})",
       .epId = "5",
       .seasonId = "",
       .cid = "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<ItemReference> read = ReadEpisodeStateReference(c.state);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->kind, IdKind::Episode);
    EXPECT_EQ(read->epId.Text(), c.epId);
    EXPECT_EQ(read->seasonId.Text(), c.seasonId);
    EXPECT_EQ(read->cid.Text(), c.cid);
  }
  // No text, an array, an object without the needed part, and that part as a string. None of them
  // holds "videoData" either, so both readers must refuse all four.
  for (const char* broken : {"", "[1]", R"({"mediaInfo":{}})", R"({"epInfo":"x"})"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(ReadEpisodeStateReference(broken));
    EXPECT_FALSE(ReadVideoStateReference(broken, 1));
  }
}

// A PGC answer: "result", no "ttl"; episodes with "id" only or beside "ep_id"; a
// section item with cid 0 and no bvid.
const char* const kSeason =
    R"({"code":0,"message":"success","result":{"season_id":42290,"title":"名侦探",
  "episodes":[{"id":606591,"aid":300876247,"bvid":"BV1pf4y1o7Kj","cid":35306865840,"title":"1","long_title":"瞒天过海"},
              {"id":1.2345678901234568e18,"id_str":"1234567890123456789","aid":2251799813685247,"bvid":"","cid":35306865841,"title":"2","long_title":""},
              {"ep_id":606600,"id":606600,"aid":170001,"bvid":"","cid":3,"title":"PV","long_title":"预告"}],
  "section":[{"type":1,"episodes":[{"id":700001,"cid":0,"link":"https://www.bilibili.com/video/BV1xx411c7XX","title":"花絮"}]}]}})";

// Looks episodes up in one season answer, by id or by taking the first, and then lists them all.
TEST(ItemReferenceTest, SeasonEpisodesByIdFirstAndAll) {
  struct Case {
    const char* name;
    // Empty asks for the first main episode. Otherwise both the main list and the sections are
    // searched, which is how 700001 is found.
    std::string epId;
    std::string expectedEp, aid, cid, bvid, title;
  };
  // The aid fills in an empty BV id only where it fits in 32 bits: 170001 gives BV17x411w7KC,
  // while 2251799813685247 leaves it empty. For the extra, a cid of 0 counts as no cid, and the BV
  // id inside its link is not picked up.
  const Case cases[] = {
      {.name = "the first main episode",
       .epId = "",
       .expectedEp = "606591",
       .aid = "300876247",
       .cid = "35306865840",
       .bvid = "BV1pf4y1o7Kj",
       .title = "1"},
      {.name = "an id past 2^53 by its string twin",
       .epId = "1234567890123456789",
       .expectedEp = "1234567890123456789",
       .aid = "2251799813685247",
       .cid = "35306865841",
       .bvid = "",
       .title = "2"},
      {.name = "ep_id beside id, BV id from the aid",
       .epId = "606600",
       .expectedEp = "606600",
       .aid = "170001",
       .cid = "3",
       .bvid = "BV17x411w7KC",
       .title = "PV"},
      {.name = "an extra of a section, without a cid",
       .epId = "700001",
       .expectedEp = "700001",
       .aid = "",
       .cid = "",
       .bvid = "",
       .title = "花絮"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<SeasonEpisode> read = ReadSeasonEpisode(kSeason, c.epId);
    ASSERT_TRUE(read) << read.error().message;
    const ItemReference& reference = read->reference;
    EXPECT_EQ(reference.kind, IdKind::Episode);
    EXPECT_EQ(reference.source, ReferenceSource::SeasonAnswer);
    EXPECT_EQ(reference.epId.Text(), c.expectedEp);
    // Comes from the season object and not from the episode, so it is the same for each case, the
    // extra included.
    EXPECT_EQ(reference.seasonId.Text(), "42290");
    EXPECT_EQ(reference.aid.Text(), c.aid);
    EXPECT_EQ(reference.cid.Text(), c.cid);
    EXPECT_EQ(reference.bvid, c.bvid);
    EXPECT_EQ(read->title, c.title);
  }
  // An id the season does not hold and a season the site does not know end in the same kind of
  // failure.
  EXPECT_EQ(ReadSeasonEpisode(kSeason, "1").error().kind, FailureKind::NotFound);
  EXPECT_EQ(ReadSeasonEpisode(R"({"code":-404,"message":"啥都木有"})", "1").error().kind,
            FailureKind::NotFound);

  const auto all = ReadSeasonEpisodes(kSeason);
  ASSERT_TRUE(all);
  std::vector<std::string> ids;
  for (const SeasonEpisode& episode : *all) ids.push_back(episode.reference.epId.Text());
  // The main episodes only, in the answer's order.
  EXPECT_EQ(ids, (std::vector<std::string>{"606591", "1234567890123456789", "606600"}));
  // The second argument caps the list: 2 of the 3 main episodes.
  EXPECT_EQ(ReadSeasonEpisodes(kSeason, 2)->size(), 2u);
}

// The danmaku count rides along with the ids, from whichever answer found the
// item: a count where the stat holds one, nothing (not 0) where it does not.
TEST(ItemReferenceTest, DanmakuCountWhereTheAnswerGivesOne) {
  // Names the reader a case goes through, so that one table can cover the four kinds of text.
  enum class Reader { View, VideoState, EpisodeState, Season };
  struct Case {
    const char* name;
    Reader reader;
    std::string text;
    // Empty means the text gave no usable count; 0 is a real count and must stay apart from it.
    std::optional<std::int64_t> count;
  };
  // Left without braces so that a case can add a stat after it before closing the object.
  const std::string video = R"("bvid":"BV1ab411c7XY","aid":9,"cid":10)";
  // The field is "danmaku" in view answers and page states but "danmakus" in season answers. A
  // stat that is missing, null, negative or of the wrong type leaves the count empty and does not
  // fail the read. The season cases carry a total of 999 that must not be taken for the episode's
  // count.
  const Case cases[] = {
      {.name = "view answer",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"view":5,"danmaku":6613}})"),
       .count = 6613},
      {.name = "view/detail nesting",
       .reader = Reader::View,
       .text = View(R"({"View":{)" + video + R"(,"stat":{"danmaku":0}}})"),
       .count = 0},
      {.name = "count written as a string",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"danmaku":"42"}})"),
       .count = 42},
      {.name = "a count past 32 bits",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"danmaku":4294967297}})"),
       .count = 4294967297},
      {.name = "no stat at all",
       .reader = Reader::View,
       .text = View("{" + video + "}"),
       .count = std::nullopt},
      {.name = "stat without the count",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"view":5}})"),
       .count = std::nullopt},
      {.name = "a null count",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"danmaku":null}})"),
       .count = std::nullopt},
      {.name = "a negative count is none",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"danmaku":-1}})"),
       .count = std::nullopt},
      {.name = "text that is no number",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":{"danmaku":"many"}})"),
       .count = std::nullopt},
      {.name = "stat that is no object",
       .reader = Reader::View,
       .text = View("{" + video + R"(,"stat":7})"),
       .count = std::nullopt},
      {.name = "video page state",
       .reader = Reader::VideoState,
       .text = R"({"videoData":{)" + video + R"(,"stat":{"danmaku":12}}})",
       .count = 12},
      {.name = "episode page state",
       .reader = Reader::EpisodeState,
       .text = R"({"epInfo":{"id":5,"cid":6,"stat":{"danmaku":31}}})",
       .count = 31},
      {.name = "episode page state without a stat",
       .reader = Reader::EpisodeState,
       .text = R"({"epInfo":{"id":5,"cid":6}})",
       .count = std::nullopt},
      {.name = "season answer, the episode's own stat",
       .reader = Reader::Season,
       .text = R"({"code":0,"message":"success","result":{"stat":{"danmakus":999},"episodes":[
         {"id":1,"aid":2,"cid":3,"stat":{"danmakus":77}}]}})",
       .count = 77},
      {.name = "season answer: the season's total is not the episode's",
       .reader = Reader::Season,
       .text = R"({"code":0,"message":"success","result":{"stat":{"danmakus":999},"episodes":[
         {"id":1,"aid":2,"cid":3}]}})",
       .count = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a failure, so if the season reader finds no episode the check after the switch
    // still fails.
    Result<ItemReference> read = Fail(FailureKind::Site, "not read");
    switch (c.reader) {
      case Reader::View:
        read = ReadViewReference(c.text, 1);
        break;
      case Reader::VideoState:
        read = ReadVideoStateReference(c.text, 1);
        break;
      case Reader::EpisodeState:
        read = ReadEpisodeStateReference(c.text);
        break;
      case Reader::Season: {
        // Both season texts hold an episode with id 1. This reader returns the reference inside a
        // larger episode object, so it is taken out here.
        Result<SeasonEpisode> episode = ReadSeasonEpisode(c.text, "1");
        if (episode) read = episode->reference;
        break;
      }
    }
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->danmakuCount, c.count);
  }
}

// An id is kept as its digits, and the number is offered only where it fits a signed 64-bit
// integer.
TEST(SiteIdTest, DigitsOnlyAndTheirRange) {
  // One wrong character empties the whole id; "12a" is not read as 12.
  EXPECT_TRUE(SiteId("12a").Empty());
  EXPECT_TRUE(SiteId("-1").Empty());
  EXPECT_EQ(SiteId("35306865840").Number(), 35306865840);
  // 2^53 + 1, the first whole number a double cannot hold, so any detour through one would show
  // here.
  EXPECT_EQ(SiteId("9007199254740993").Number(), 9007199254740993);
  EXPECT_EQ(SiteId("9223372036854775807").Number(), INT64_MAX);
  // 2^64 - 1 does not fit, so there is no number, neither a wrapped nor a clamped one; the text
  // still has every digit.
  EXPECT_EQ(SiteId("18446744073709551615").Number(), std::nullopt);
  EXPECT_EQ(SiteId("18446744073709551615").Text(), "18446744073709551615");
}

}  // namespace
}  // namespace bv
