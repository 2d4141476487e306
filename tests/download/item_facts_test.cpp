// The facts a job's tags are made of, read from the view answer (a video's part) and
// the season answer (an episode), in the shapes the live site gives.
#include "download/item_facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_text.h"

namespace bv {
namespace {

using test::U8;

// Two parts listed out of order, each with its own length; a collection.
const std::string kView = U8(
    u8R"({"code":0,"message":"0","ttl":1,"data":{"bvid":"BV1xx411c7XX","aid":2251799813685247,)"
    u8R"("cid":35306865840,"videos":2,"title":"标题 🎬","desc":"第一行\n第二行","pic":"http://i0.hdslb.com/a.jpg",)"
    u8R"("pubdate":1600000000,"duration":311,"owner":{"mid":1,"name":"测试UP主"},)"
    u8R"("ugc_season":{"id":1,"title":"合集"},"pages":[)"
    u8R"({"cid":35306865841,"page":2,"part":"下","duration":95},)"
    u8R"({"cid":35306865840,"page":1,"part":"上","duration":216}]}})");

// The two episodes differ on purpose: 606591 in the main list has its own cover, pub_time,
// duration and long_title, while 700001 sits in a section and has none of them, so its facts show
// what stands in for each missing field. Durations here are already milliseconds (1420000 is
// expected back unchanged), unlike the seconds in the view answer.
const std::string kSeason = U8(
    u8R"({"code":0,"message":"success","result":{"season_id":42290,"title":"名侦探","season_title":"第一季",)"
    u8R"("evaluate":"简介","cover":"https://i0.hdslb.com/s.png","up_info":{"uname":"官方"},)"
    u8R"("episodes":[{"id":606591,"aid":300876247,"cid":35306865840,"title":"1","long_title":"瞒天过海",)"
    u8R"("cover":"http://i0.hdslb.com/e.jpg","pub_time":1600000000,"duration":1420000}],)"
    u8R"("section":[{"episodes":[{"id":700001,"aid":2,"cid":3,"title":"PV"}]}]}})");

// Each row reads one item and spells out all its facts. For a part, the number is matched against
// the "page" field and not the position in the array: part 2 is listed first, yet gives cid
// 35306865841 and 95 s, expected as 95000 ms. The length is the part's own, not the 311 s of the
// whole video. An episode's title joins the series title, its number and its long title with " -
// ", and leaves the last out when there is none.
TEST(ItemFactsTest, ViewPartsAndSeasonEpisodes) {
  struct Case {
    const char* name;
    Result<ItemFacts> facts;
    std::string aid, cid, title, uploader, album, cover;
    std::optional<std::int64_t> publishedAt;
    std::int64_t durationMs;
  };
  // The readers run while this table is built, before any SCOPED_TRACE, so a failed read only
  // shows up in the loop below.
  const Case cases[] = {
      {.name = "part 2: its cid, title and length",
       .facts = ReadViewFacts(kView, 2),
       .aid = "2251799813685247",
       .cid = "35306865841",
       .title = U8(u8"标题 🎬 - 下"),
       .uploader = U8(u8"测试UP主"),
       .album = U8(u8"合集"),
       .cover = "http://i0.hdslb.com/a.jpg",
       .publishedAt = 1600000000,
       .durationMs = 95000},
      {.name = "part 1",
       .facts = ReadViewFacts(kView, 1),
       .aid = "2251799813685247",
       .cid = "35306865840",
       .title = U8(u8"标题 🎬 - 上"),
       .uploader = U8(u8"测试UP主"),
       .album = U8(u8"合集"),
       .cover = "http://i0.hdslb.com/a.jpg",
       .publishedAt = 1600000000,
       .durationMs = 216000},
      {.name = "an episode of the main list",
       .facts = ReadSeasonFacts(kSeason, "606591"),
       .aid = "300876247",
       .cid = "35306865840",
       .title = U8(u8"名侦探 - 1 - 瞒天过海"),
       .uploader = U8(u8"官方"),
       .album = U8(u8"第一季"),
       .cover = "http://i0.hdslb.com/e.jpg",
       .publishedAt = 1600000000,
       .durationMs = 1420000},
      {.name = "an episode of a section: the season's cover",
       .facts = ReadSeasonFacts(kSeason, "700001"),
       .aid = "2",
       .cid = "3",
       .title = U8(u8"名侦探 - PV"),
       .uploader = U8(u8"官方"),
       .album = U8(u8"第一季"),
       .cover = "https://i0.hdslb.com/s.png",
       .publishedAt = std::nullopt,
       .durationMs = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed result holds no facts, so the case must end here before the lines below dereference
    // it.
    ASSERT_TRUE(c.facts) << c.facts.error().message;
    EXPECT_EQ(c.facts->aid, c.aid);
    EXPECT_EQ(c.facts->cid, c.cid);
    EXPECT_EQ(c.facts->title, c.title);
    EXPECT_EQ(c.facts->uploader, c.uploader);
    EXPECT_EQ(c.facts->album, c.album);
    EXPECT_EQ(c.facts->coverAddress, c.cover);
    // Compared as optionals: an episode without pub_time must give nullopt, which a 0 would not
    // equal.
    EXPECT_EQ(c.facts->publishedAt, c.publishedAt);
    EXPECT_EQ(c.facts->durationMs, c.durationMs);
  }
  // In the raw string \n is a backslash and an n, which the JSON reader turns into the real line
  // break expected here.
  EXPECT_EQ(ReadViewFacts(kView, 1)->description, U8(u8"第一行\n第二行"));
}

// 9223372036854775807 is the largest 64-bit signed value, so multiplying it by 1000 cannot be
// represented; the length falls back to 0 and the rest of the item is still read.
TEST(ItemFactsTest, OneDigitTooManyIsNoLength) {
  // The older nested form; a length no video has (it would overflow as milliseconds).
  const Result<ItemFacts> facts = ReadViewFacts(
      R"({"code":0,"data":{"View":{"aid":170001,"cid":279786,"title":"t","pubdate":-1,)"
      R"("duration":9223372036854775807}}})",
      1);
  ASSERT_TRUE(facts) << facts.error().message;
  // This answer has no pages list, so the title stands alone without a " - part" ending.
  EXPECT_EQ(facts->title, "t");
  EXPECT_EQ(facts->durationMs, 0);
  // A negative pubdate counts as no date at all.
  EXPECT_EQ(facts->publishedAt, std::nullopt);
}

// Every way of not finding the item must give an error with a text to show, never empty or
// neighbouring facts: kView has parts 1 and 2, so asking for 3 fails instead of falling back to
// another part.
TEST(ItemFactsTest, AnswersWithoutTheItemAreFailures) {
  const std::pair<const char*, Result<ItemFacts>> cases[] = {
      {"refused view", ReadViewFacts(R"({"code":-404,"message":"啥都木有","ttl":1})", 1)},
      {"no such part", ReadViewFacts(kView, 3)},
      {"not JSON", ReadViewFacts("<html>", 1)},
      {"no such episode", ReadSeasonFacts(kSeason, "1")},
      {"refused season", ReadSeasonFacts(R"({"code":-404,"message":"x"})", "606591")},
  };
  for (const auto& [name, facts] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(facts);
    EXPECT_FALSE(facts.error().message.empty());
  }
}

}  // namespace
}  // namespace bv
