// The readers of list pages over the shapes the site answers with: paging and
// "has_more", removed and foreign entries, empty lists and "medias": null, ids past
// 2^53, refusals and pages that are not JSON.
#include "site/list_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bv {
namespace {

using Reader = Result<ListPage> (*)(std::string_view);

// Pastes data in as raw JSON, so a caller passes an object or the word null; a text value would
// need its own quotes.
std::string Envelope(const std::string& data) {
  return R"({"code":0,"message":"0","ttl":1,"data":)" + data + "}";
}

// The id goes in unquoted, as a JSON number of whatever length the test needs. The bvid is written
// under both "bv_id" and "bvid", so an empty one leaves only the id to name the entry. The
// defaults, attr 0 and type 2, make an entry the reader keeps. Nothing is escaped, so a quote in
// the title would break the JSON.
std::string Media(const std::string& id, const std::string& bvid, int attr = 0, int type = 2,
                  const std::string& title = "t") {
  return R"({"id":)" + id + R"(,"type":)" + std::to_string(type) + R"(,"title":")" + title +
         R"(","cover":"http://i2.hdslb.com/a.jpg","page":3,"duration":546,"attr":)" +
         std::to_string(attr) + R"(,"pubtime":1595690513,"fav_time":1598884777,"bv_id":")" + bvid +
         R"(","bvid":")" + bvid + R"(","upper":{"mid":9000002,"name":"u"},"season":null})";
}

// Both medias and more are raw JSON, which lets a case send null for the list or 1 and 0 for the
// flag. The count fills "media_count" and is independent of the entries given, so a page with one
// entry still expects a total of 28.
std::string Favourites(const std::string& medias, const std::string& more, int count = 28) {
  return Envelope(
      R"({"info":{"id":1234567801,"fid":12345678,"mid":9000001,"attr":54,"title":"我的收藏","media_count":)" +
      std::to_string(count) + R"(},"medias":)" + medias + R"(,"has_more":)" + more +
      R"(,"ttl":1703349018})");
}

// The extra text lands directly behind the page value, so it has to begin with a comma, as in
// ,"meta":{...}, or be empty.
std::string Archives(const std::string& archives, const std::string& page,
                     const std::string& extra = "") {
  return Envelope(R"({"aids":[],"archives":)" + archives + R"(,"page":)" + page + extra + "}");
}

const char* const kArchive =
    R"({"aid":123456,"bvid":"BV1xx411c7XX","title":"a\u001b[2Jb","pic":"//i0.hdslb.com/a.jpg","duration":60,"pubdate":1656651236,"ctime":1656651200,"stat":{"view":3}})";

// The cases fill this by position, so a change in the order of the fields has to be carried
// through the whole table.
struct Expected {
  std::vector<std::string> ids;  // bvid, else "av" + aid, else "ep" + epId
  std::size_t skipped = 0;
  bool more = false;
  // The count the site states for the whole list, not the number of entries on the page: an empty
  // uploads page still expects 900.
  std::int64_t total = -1;
  std::string title;
};

// The order of the checks matters: an episode may carry a bvid and an aid as well, and must still
// be named by its episode id. An entry with none of the three comes out as a bare "av", which
// matches no expected id.
std::string IdOf(const ListEntry& entry) {
  if (!entry.epId.empty()) return "ep" + entry.epId;
  return entry.bvid.empty() ? "av" + entry.aid : entry.bvid;
}

// One table serves five readers, since they share a signature and return the same ListPage. A new
// shape of answer needs only a new row.
TEST(ListPagesTest, PagesReadAsTheSiteShapesThem) {
  struct Case {
    const char* name;
    Reader read;
    std::string body;
    Expected expected;
  };
  // Doubles of this size lie 128 apart, so a reader that went through one would turn the ending
  // 624123 into 624128 and name another video.
  const std::string huge = "1125899906842624123";  // past 2^53: only exact text keeps it
  // The expected "more" follows different evidence per list. Favourites take it from "has_more",
  // but a page without entries gives false even when the flag is true, so a caller that loops on
  // it stops. Uploads and archives fit page number times page size against the count: 1 x 30 is
  // below 31, so more follows, while 2 x 20 is past 21, so the list ends. In the case with removed
  // entries six go in, one is kept and five are skipped: two by attr, one by title, and types 12
  // and 21.
  const Case cases[] = {
      {.name = "favourites: a page with more to come",
       .read = ReadFavouritesPage,
       .body = Favourites("[" + Media("1", "BV1aa") + "," + Media("2", "BV1bb") + "]", "true"),
       .expected = {{"BV1aa", "BV1bb"}, 0, true, 28, "我的收藏"}},
      {.name = "favourites: the last page",
       .read = ReadFavouritesPage,
       .body = Favourites("[" + Media("3", "BV1cc") + "]", "false"),
       .expected = {{"BV1cc"}, 0, false, 28, "我的收藏"}},
      {.name = "favourites: an empty folder, medias null",
       .read = ReadFavouritesPage,
       .body = Favourites("null", "false", 0),
       .expected = {{}, 0, false, 0, "我的收藏"}},
      {.name = "favourites: medias missing, has_more wrongly true",
       .read = ReadFavouritesPage,
       .body = Envelope(R"({"info":{"title":"x","media_count":5},"has_more":true})"),
       .expected = {{}, 0, false, 5, "x"}},
      {.name = "favourites: removed by attr 9 and 1, by title, audio and a collection",
       .read = ReadFavouritesPage,
       .body = Favourites("[" + Media("1", "BV1gone", 9) + "," + Media("2", "BV1gone2", 1) + "," +
                              Media("3", "BV1ok") + "," + Media("4", "", 0, 2, "已失效视频") + "," +
                              Media("5", "", 0, 12) + "," + Media("6", "", 0, 21) + "]",
                          "0"),
       .expected = {{"BV1ok"}, 5, false, 28, "我的收藏"}},
      {.name = "favourites: no bvid, an aid past 2^53 as text",
       .read = ReadFavouritesPage,
       .body = Favourites("[" + Media(huge, "") + "]", "false"),
       .expected = {{"av" + huge}, 0, false, 28, "我的收藏"}},
      {.name = "favourites: has_more as a number, bv_id only",
       .read = ReadFavouritesPage,
       .body = Favourites(
           R"([{"id":7,"type":2,"title":"t","attr":0,"bv_id":"BV1only","page":"2"}])", "1"),
       .expected = {{"BV1only"}, 0, true, 28, "我的收藏"}},
      {.name = "favourites: a bvid that is no id",
       .read = ReadFavouritesPage,
       .body = Favourites(R"([{"id":"x","type":2,"title":"t","bvid":"BV1a/../b"}])", "false"),
       .expected = {{}, 1, false, 28, "我的收藏"}},
      {.name = "uploads: first of two pages",
       .read = ReadUploadsPage,
       .body = Envelope(
           R"({"list":{"tlist":{"4":{"tid":4,"count":72,"name":"游戏"}},"vlist":[{"aid":1,"bvid":"BV1up1","title":"a","created":1605844817,"length":"05:16","mid":9}]},"page":{"pn":1,"ps":1,"count":2},"is_risk":false,"gaia_res_type":0,"gaia_data":null})"),
       .expected = {{"BV1up1"}, 0, true, 2, ""}},
      {.name = "uploads: the last page",
       .read = ReadUploadsPage,
       .body = Envelope(
           R"({"list":{"vlist":[{"aid":2,"bvid":"BV1up2","title":"b","created":1}]},"page":{"pn":2,"ps":1,"count":2}})"),
       .expected = {{"BV1up2"}, 0, false, 2, ""}},
      {.name = "uploads: an empty page ends the list whatever the count",
       .read = ReadUploadsPage,
       .body = Envelope(R"({"list":{"vlist":[]},"page":{"pn":3,"ps":30,"count":900}})"),
       .expected = {{}, 0, false, 900, ""}},
      {.name = "uploads: vlist null",
       .read = ReadUploadsPage,
       .body =
           Envelope(R"({"list":{"tlist":null,"vlist":null},"page":{"pn":1,"ps":30,"count":0}})"),
       .expected = {{}, 0, false, 0, ""}},
      {.name = "archives: collection, long spelling and its name",
       .read = ReadArchivesPage,
       .body = Archives(std::string("[") + kArchive + "]",
                        R"({"page_num":1,"page_size":30,"total":31})",
                        R"(,"meta":{"season_id":800001,"name":"合集","mid":9,"total":31})"),
       .expected = {{"BV1xx411c7XX"}, 0, true, 31, "合集"}},
      {.name = "archives: series, short spelling, last page",
       .read = ReadArchivesPage,
       .body = Archives(std::string("[") + kArchive + "]", R"({"num":2,"size":20,"total":21})"),
       .expected = {{"BV1xx411c7XX"}, 0, false, 21, ""}},
      {.name = "archives: archives null",
       .read = ReadArchivesPage,
       .body = Archives("null", R"({"num":1,"size":20,"total":0})"),
       .expected = {{}, 0, false, 0, ""}},
      {.name = "series meta",
       .read = ReadSeriesMeta,
       .body = Envelope(R"({"meta":{"series_id":5,"name":"系列","total":7},"recent_aids":[]})"),
       .expected = {{}, 0, false, 7, "系列"}},
      {.name = "watch later",
       .read = ReadWatchLaterPage,
       .body = Envelope(
           R"({"count":2,"list":[{"aid":1,"bvid":"BV1wl1","cid":35306865840,"videos":2,"title":"x","pubdate":5,"page":{"cid":35306865840,"part":"p"},"progress":-1,"add_at":9},{"aid":2,"bvid":"","title":"已失效视频"}]})"),
       .expected = {{"BV1wl1"}, 1, false, 2, ""}},
      {.name = "watch later: an empty list",
       .read = ReadWatchLaterPage,
       .body = Envelope(R"({"count":0,"list":null})"),
       .expected = {{}, 0, false, 0, ""}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure below, which would otherwise show only the shared line
    // in the loop.
    SCOPED_TRACE(c.name);
    const Result<ListPage> page = c.read(c.body);
    // An assertion leaves the whole test, so a failed reading also ends the remaining cases. It
    // has to come first because the lines below look into the page.
    ASSERT_TRUE(page) << page.error().message;
    std::vector<std::string> ids;
    for (const ListEntry& entry : page->entries) ids.push_back(IdOf(entry));
    // Comparing whole vectors checks the order of the entries too, not just which ones were kept.
    EXPECT_EQ(ids, c.expected.ids);
    // Entries left out must be reported in skipped; one that simply vanished would pass the check
    // on the ids and fail here.
    EXPECT_EQ(page->skipped.size(), c.expected.skipped);
    EXPECT_EQ(page->more, c.expected.more);
    EXPECT_EQ(page->total, c.expected.total);
    EXPECT_EQ(page->title, c.expected.title);
    // Where char is signed, the bytes of a UTF-8 title above 0x7F are negative and would fail the
    // comparison; the cast leaves only real control characters below 0x20.
    for (const ListEntry& entry : page->entries)
      for (const char ch : entry.title) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
  }
}

// Covers the fields the table above doesn't compare. The same field comes from a different key in
// each list: the time from "pubtime" or "pubdate", the parts from "page" or "videos".
TEST(ListPagesTest, EntryFieldsCarryTimesPartsAndContentIds) {
  const Result<ListPage> favourites =
      ReadFavouritesPage(Favourites("[" + Media("123456", "BV1xx411c7XX") + "]", "false"));
  ASSERT_TRUE(favourites);
  // The size is asserted before entries[0] is touched, because indexing an empty vector is
  // undefined.
  ASSERT_EQ(favourites->entries.size(), 1u);
  EXPECT_EQ(favourites->entries[0].aid, "123456");
  // This is "pubtime"; the entry also holds a "fav_time" of 1598884777, which must not be taken
  // for it.
  EXPECT_EQ(favourites->entries[0].published, 1595690513);
  EXPECT_EQ(favourites->entries[0].parts, 3);

  const Result<ListPage> later = ReadWatchLaterPage(Envelope(
      R"({"count":1,"list":[{"aid":1,"bvid":"BV1wl1","cid":35306865840,"videos":2,"title":"x","pubdate":5}]})"));
  ASSERT_TRUE(later);
  ASSERT_EQ(later->entries.size(), 1u);
  // This cid is above 4294967296 and so doesn't fit in 32 bits; keeping ids as text avoids the
  // question of width.
  EXPECT_EQ(later->entries[0].cid, "35306865840");
  EXPECT_EQ(later->entries[0].parts, 2);
  EXPECT_EQ(later->entries[0].published, 5);

  const Result<ListPage> archives = ReadArchivesPage(
      Archives(std::string("[") + kArchive + "]", R"({"num":1,"size":20,"total":1})"));
  ASSERT_TRUE(archives);
  ASSERT_EQ(archives->entries.size(), 1u);
  EXPECT_EQ(archives->entries[0].title, "a [2Jb");  // the escape cannot reach a terminal
  // The value of "pubdate"; "ctime" in the same entry is 1656651200.
  EXPECT_EQ(archives->entries[0].published, 1656651236);
  EXPECT_EQ(archives->entries[0].parts, 0);  // not said: found out when saved
}

// Each body goes to four readers, which must agree on the kind: how a refusal is sorted depends on
// the answer and not on the list that was asked for.
TEST(ListPagesTest, RefusalsAndStrangeBodiesFailWithTheirKind) {
  struct Case {
    const char* name;
    std::string body;
    FailureKind kind;
  };
  // The code alone doesn't settle the kind. Code 0 with a "v_voucher" in the data counts as risk
  // control, while code 0 with null data is a plain site failure. Likewise an HTML captcha page is
  // told apart from other text that isn't JSON.
  const Case cases[] = {
      {.name = "-352 with a voucher",
       .body = R"({"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}})",
       .kind = FailureKind::RiskControl},
      {.name = "-412",
       .body = R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})",
       .kind = FailureKind::RiskControl},
      {.name = "-799",
       .body = R"({"code":-799,"message":"请求过于频繁，请稍后再试","ttl":1})",
       .kind = FailureKind::RiskControl},
      {.name = "the code-0 decoy",
       .body = R"({"code":0,"message":"0","ttl":1,"data":{"v_voucher":"voucher_2"}})",
       .kind = FailureKind::RiskControl},
      {.name = "a captcha page",
       .body = "<!DOCTYPE html><title>验证码_哔哩哔哩</title>",
       .kind = FailureKind::RiskControl},
      {.name = "not logged in",
       .body = R"({"code":-101,"message":"账号未登录","ttl":1})",
       .kind = FailureKind::Login},
      {.name = "no such list",
       .body = R"({"code":-404,"message":"啥都木有","ttl":1})",
       .kind = FailureKind::NotFound},
      {.name = "private folder",
       .body = R"({"code":-403,"message":"访问权限不足","ttl":1})",
       .kind = FailureKind::RegionOrPayment},
      {.name = "code 0 with data null",
       .body = R"({"code":0,"message":"0","ttl":1,"data":null})",
       .kind = FailureKind::Site},
      {.name = "not JSON", .body = "garbage", .kind = FailureKind::Site},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function names decay to pointers of one type, which is what lets a braced list hold
    // them; a reader with another signature would not compile here.
    for (const Reader read :
         {ReadFavouritesPage, ReadUploadsPage, ReadArchivesPage, ReadWatchLaterPage}) {
      const Result<ListPage> page = read(c.body);
      // The error may be looked at only once the result is known to have failed, hence an
      // assertion and not an expectation.
      ASSERT_FALSE(page);
      EXPECT_EQ(page.error().kind, c.kind);
    }
  }
  // Apart from "is_risk" this is a well-formed empty page. Without a look at the flag it would
  // pass for an uploader with no videos. The uploads case with the flag set to false reads
  // normally.
  const Result<ListPage> risky = ReadUploadsPage(
      Envelope(R"({"list":{"vlist":[]},"page":{"pn":1,"ps":30,"count":0},"is_risk":true})"));
  ASSERT_FALSE(risky);
  EXPECT_EQ(risky.error().kind, FailureKind::RiskControl);
}

// 22 is 16 + 4 + 2, so the bit worth 2 is set and the folder is not the default; 1 has that bit
// clear. The default stands second in the list, so a reader that took the first entry would fail.
TEST(ListPagesTest, DefaultFolderIsTheOneWithoutTheSecondBit) {
  const Result<std::string> found = ReadDefaultFolderId(Envelope(
      R"({"count":2,"list":[{"id":1052622027,"fid":10526220,"mid":27,"attr":22,"title":"a"},{"id":1052621927,"fid":10526219,"mid":27,"attr":1,"title":"默认收藏夹"}]})"));
  ASSERT_TRUE(found);
  // The value of "id"; the shorter "fid" beside it is a different number.
  EXPECT_EQ(*found, "1052621927");
  // Null data means NotFound here, whereas the list page readers report the same envelope as a
  // Site failure.
  const Result<std::string> hidden = ReadDefaultFolderId(Envelope("null"));
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().kind, FailureKind::NotFound);
}

// The payload sits under "result" instead of "data". The episodes under "section" are left out, so
// 576387 must not show up among the entries.
TEST(ListPagesTest, SeasonEpisodesAreTheMainOnesWithTheirIds) {
  const Result<ListPage> season = ReadSeasonEpisodes(
      R"({"code":0,"message":"success","result":{"season_id":42290,"title":"名侦探","total":1,
        "episodes":[{"id":606591,"aid":300876247,"bvid":"BV1pf4y1o7Kj","cid":772096113,"title":"1","long_title":"瞒天过海","pub_time":1650000000},
                    {"ep_id":606605,"id":606605,"aid":773279679,"cid":840839493,"title":"12","long_title":"","show_title":"第12话"},
                    {"aid":1,"title":"no id"}],
        "section":[{"title":"PV","episodes":[{"id":576387,"title":"PV"}]}]}})");
  ASSERT_TRUE(season) << season.error().message;
  // Three episodes go in; the one without an episode id ends up in skipped.
  ASSERT_EQ(season->entries.size(), 2u);
  EXPECT_EQ(season->title, "名侦探");
  EXPECT_EQ(season->entries[0].epId, "606591");
  // The number and the long title are joined by a space. The second episode has an empty
  // "long_title", and its "show_title" is used instead.
  EXPECT_EQ(season->entries[0].title, "1 瞒天过海");
  EXPECT_EQ(season->entries[0].published, 1650000000);
  EXPECT_EQ(season->entries[1].epId, "606605");
  EXPECT_EQ(season->entries[1].title, "第12话");
  EXPECT_EQ(season->skipped.size(), 1u);
  // Two entries plus one skipped; the answer's own "total" of 1 is not what is reported.
  EXPECT_EQ(season->total, 3);
}

// One body is read twice: first for the collection's name, owner and size, then for its members.
TEST(ListPagesTest, ViewAnswerNamesTheCollectionAndItsMembers) {
  const std::string view = Envelope(
      R"({"bvid":"BV1b","aid":2,"videos":1,"title":"member","owner":{"mid":9000001,"name":"u"},"season_id":800001,
         "ugc_season":{"id":800001,"title":"合集","mid":9000001,"ep_count":3,"sections":[
           {"season_id":800001,"id":1,"title":"正片","type":1,"episodes":[
             {"id":1,"aid":1,"cid":11,"bvid":"BV1a","title":"one","arc":{"aid":1,"pubdate":100,"videos":0},"page":{"cid":11,"page":1}},
             {"id":2,"aid":2,"bvid":"BV1b","title":"two","arc":{"aid":2,"pubdate":200},"page":{"cid":22,"page":1}}]},
           {"season_id":800001,"id":2,"title":"番外","type":1,"episodes":[
             {"id":3,"aid":3,"bvid":"BV1c","title":"three","arc":{"aid":3,"pubdate":300}}]}]}})");
  // There are two layers to check: the result says whether the answer could be read, the optional
  // inside it whether the video belongs to a collection.
  const Result<std::optional<CollectionRef>> ref = ReadViewCollection(view);
  ASSERT_TRUE(ref);
  ASSERT_TRUE(ref->has_value());
  EXPECT_EQ((*ref)->seasonId, "800001");
  EXPECT_EQ((*ref)->ownerMid, "9000001");
  EXPECT_EQ((*ref)->title, "合集");
  // From "ep_count", which agrees with the two episodes of the first section plus the one in the
  // second.
  EXPECT_EQ((*ref)->count, 3);
  const Result<ListPage> members = ReadViewCollectionEntries(view);
  ASSERT_TRUE(members);
  std::vector<std::string> ids;
  for (const ListEntry& entry : members->entries) ids.push_back(entry.bvid);
  // The sections are flattened into one list in the order they are written, so the member of the
  // second section comes last.
  EXPECT_EQ(ids, (std::vector<std::string>{"BV1a", "BV1b", "BV1c"}));
  EXPECT_EQ(members->entries[1].cid, "22");  // from the single "page" object
  // The time is nested in the episode's "arc" object.
  EXPECT_EQ(members->entries[2].published, 300);

  // A video outside a collection is a normal answer, so this reading succeeds with an empty
  // optional. Asking the same kind of answer for members is a failure, as the last check shows.
  const Result<std::optional<CollectionRef>> none =
      ReadViewCollection(Envelope(R"({"bvid":"BV1z","aid":9,"title":"alone"})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(ReadViewCollectionEntries(Envelope(R"({"bvid":"BV1z"})")));
}

}  // namespace
}  // namespace bv
