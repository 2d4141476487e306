// Reading whole lists from the fake site: the requests each kind makes and their
// page sizes, the spacing between them, the back-off after refusals, the fallback
// of the uploads, and the selection that stops reading early.
#include "lookup/list_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_site.h"
#include "fake_site_api.h"
#include "fake_site_lists.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The tests put videos and refusals on a fake site, read a list through the real client, and then
// compare both the contents returned and the requests the site recorded. Read joins the steps: it
// recognises the typed address, builds a ListClient on the site's origin and the fixture's pacer,
// and calls ReadList. Lists, refusals and pause handlers have to be in place before Read, because
// the requests are made inside that call. The last two tests check date and entry helpers and need
// no site.
constexpr milliseconds kInterval = 200ms;
// The relay notes a request when its head has arrived; on a busy machine (the
// sanitizer suites, two per core) two notes have come 70 ms closer than the
// requests were made. Without pacing the gaps would be a few ms, and a pause that
// did not grow (200 ms again) would still fall short of 300 ms less this.
constexpr milliseconds kSlack = 90ms;

// GoogleTest builds a new fixture for each test, so recorded requests, pending refusals and the
// pacer's state do not leak from one test into the next.
class ListReaderTest : public ::testing::Test {
 protected:
  ListReaderTest() : api(site), lists(site), pacer(Policy()) {}

  // Static, because it is called while the members are still being built. The three waits differ
  // so that the gaps between requests show which wait was used; together they make 900 ms.
  static PacingPolicy Policy() { return PacingPolicy{kInterval, {200ms, 300ms, 400ms}, true}; }

  // The typed address has to be one that RecogniseListAddress accepts, since its value is
  // dereferenced below. The client works on the fixture's own pacer, which is how a test can hear
  // of pauses and ask for the time waited afterwards.
  Result<ListContents> Read(const std::string& typed, const ListSelection& selection = {},
                            const Text& session = {}) {
    const std::optional<ListAddress> address = RecogniseListAddress(typed);
    EXPECT_TRUE(address.has_value()) << typed;
    ListClient client(site.origin(), session, pacer);
    return ReadList(*address, selection, client);
  }

  // The requests to the list endpoints (and nav), in order.
  std::vector<RecordedRequest> ListRequests() const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : site.Requests())
      if (request.path.starts_with("/x/")) found.push_back(request);
    return found;
  }

  // Keeps the order of the entries, so comparing with a list of ids checks order and duplicates as
  // well as presence.
  static std::vector<std::string> Ids(const ListContents& contents) {
    std::vector<std::string> ids;
    for (const ListEntry& entry : contents.entries) ids.push_back(entry.bvid);
    return ids;
  }

  // Takes the earlier request first; swapped arguments would give a negative gap. The cast cuts
  // off fractions, so 199.9 ms counts as 199.
  static milliseconds Gap(const RecordedRequest& a, const RecordedRequest& b) {
    return std::chrono::duration_cast<milliseconds>(b.at - a.at);
  }

  // Declared first because api and lists are built on it: members are built in this order and
  // destroyed in reverse, so the site outlives both.
  FakeSite site;
  FakeSiteApi api;
  FakeSiteLists lists;
  SitePacer pacer;
};

TEST_F(ListReaderTest, FavouritesComeInPagesOfTwentyWithRemovedEntriesSkipped) {
  std::vector<FakeListVideo> videos = MakeListVideos("fav", 45);
  // Ids count from 01, so index 7 is BV1fav08. This video has a changed attr and a changed title,
  // while index 30 has only the attr, which shows that the attr alone is enough to skip an entry.
  videos[7].attr = 9;
  videos[7].title = "已失效视频";
  videos[30].attr = 1;
  lists.AddFavourites("1234567801", "我的收藏", videos);

  const Result<ListContents> read =
      Read("https://space.bilibili.com/9000001/favlist?fid=1234567801&ftype=create");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->title, "我的收藏");
  // The total still counts the removed videos: 43 entries and 2 skipped make 45.
  EXPECT_EQ(read->total, 45);
  EXPECT_EQ(read->entries.size(), 43u);
  EXPECT_EQ(read->entries.front().bvid, "BV1fav01");
  EXPECT_EQ(read->entries.back().bvid, "BV1fav45");
  ASSERT_EQ(read->skipped.size(), 2u);
  EXPECT_EQ(read->skipped[0].id, "BV1fav08");
  EXPECT_EQ(read->skipped[0].reason, kRemovedReason);

  const std::vector<RecordedRequest> requests = ListRequests();
  // 45 videos in pages of 20 make three requests, of 20, 20 and 5.
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].path, "/x/v3/fav/resource/list");
    EXPECT_NE(requests[i].query.find("ps=20&pn=" + std::to_string(i + 1)), std::string::npos);
    EXPECT_NE(requests[i].Header("User-Agent").value_or("").find("Mozilla/5.0"), std::string::npos);
    if (i > 0) {
      EXPECT_GE(Gap(requests[i - 1], requests[i]), kInterval - kSlack);
    }
  }
}

TEST_F(ListReaderTest, UploadsFallBackToTheUnsignedListWhenTheSearchIsRefused) {
  // The search delivers 3 x 30 = 90 videos before it is refused. The fallback asks for 100 at once
  // and gets all of them again, so 90 have to be recognised as already read.
  lists.AddUploads("9000001", MakeListVideos("up", 100));
  // Three pages of 30 go through; from the fourth on the search is refused.
  lists.RefuseRequests("/x/space/wbi/arc/search", Refusal::Code352, 4);

  const Result<ListContents> read = Read("https://space.bilibili.com/9000001/video");
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->entries.size(), 100u);  // each once, though the fallback starts over
  // Index 89 is the last video from the search and index 90 the first new one from the fallback:
  // nothing is lost or doubled where the two meet.
  EXPECT_EQ(read->entries[89].bvid, "BV1up90");
  EXPECT_EQ(read->entries[90].bvid, "BV1up91");
  ASSERT_EQ(read->notes.size(), 1u);
  EXPECT_NE(read->notes[0].find("风控校验失败"), std::string::npos);

  std::vector<std::string> paths;
  for (const RecordedRequest& request : ListRequests()) paths.push_back(request.path);
  const std::string search = "/x/space/wbi/arc/search", nav = "/x/web-interface/nav";
  // The fourth search is refused, nav is asked again and the search tried once more; only after
  // that second refusal does the reader change endpoints.
  EXPECT_EQ(paths, (std::vector<std::string>{nav, search, search, search, search, nav, search,
                                             "/x/series/recArchivesByKeywords"}));
  const std::vector<RecordedRequest> searches = site.RequestsTo(search);
  EXPECT_NE(searches[0].query.find("dm_img_inter="), std::string::npos);
  EXPECT_NE(searches[0].query.find("w_rid="), std::string::npos);
  EXPECT_EQ(searches[0].Header("Referer"), "https://space.bilibili.com/9000001/video");
  EXPECT_NE(site.RequestsTo("/x/series/recArchivesByKeywords")[0].query.find("ps=100"),
            std::string::npos);
}

TEST_F(ListReaderTest, RefusalsAreWaitedOutWithGrowingPausesAndReadingGoesOn) {
  lists.AddFavourites("77", "f", MakeListVideos("b", 45));
  // The last two numbers are the first request affected and how many. Request 1 brings page one, 2
  // to 4 are turned away in three different ways, and 5 and 6 bring pages two and three, which
  // makes the six requests expected below.
  lists.RefuseRequests("/x/v3/fav/resource/list", Refusal::Http412, 2, 1);
  lists.RefuseRequests("/x/v3/fav/resource/list", Refusal::Code799, 3, 1);
  lists.CaptchaRequests("/x/v3/fav/resource/list", 4, 1);
  std::vector<RiskPause> pauses;
  // Has to be set before Read, as the pauses happen during it.
  pacer.OnPause([&](const RiskPause& pause) { pauses.push_back(pause); });

  const Result<ListContents> read = Read("ml77");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->entries.size(), 45u);

  const std::vector<RecordedRequest> requests = site.RequestsTo("/x/v3/fav/resource/list");
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_GE(Gap(requests[0], requests[1]), kInterval - kSlack);
  EXPECT_GE(Gap(requests[1], requests[2]), 200ms - kSlack);
  EXPECT_GE(Gap(requests[2], requests[3]), 300ms - kSlack);
  EXPECT_GE(Gap(requests[3], requests[4]), 400ms - kSlack);
  // After a success only the normal interval is required again. Like the other gaps this is a
  // lower bound, so a slow machine cannot fail it.
  EXPECT_GE(Gap(requests[4], requests[5]), kInterval - kSlack);
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_NE(pauses[0].refusal.message.find("HTTP 412"), std::string::npos);
  EXPECT_NE(pauses[1].refusal.message.find("请求过于频繁"), std::string::npos);
  EXPECT_EQ(pauses[2].refusal.kind, FailureKind::RiskControl);  // the captcha page
}

TEST_F(ListReaderTest, RefusalsThroughEveryWaitEndTheReading) {
  lists.AddFavourites("77", "f", MakeListVideos("b", 5));
  // Without a count the refusal holds from the first request on, so no wait can help and the
  // result is an error, not an empty list.
  lists.RefuseRequests("/x/v3/fav/resource/list", Refusal::Code412, 1);
  const Result<ListContents> read = Read("ml77");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, FailureKind::RiskControl);
  EXPECT_NE(read.error().message.find("request was banned"), std::string::npos);
  EXPECT_EQ(site.RequestsTo("/x/v3/fav/resource/list").size(), 4u);  // the first and 3 more
  // The sum of the policy's waits, 200 + 300 + 400; the ordinary spacing between requests is not
  // part of it.
  EXPECT_EQ(pacer.RefusalWaited(), 900ms);
}

TEST_F(ListReaderTest, EachKindAsksItsOwnEndpoints) {
  lists.AddCollection("9000001", "800001", "合集", MakeListVideos("col", 31));
  lists.AddSeries("9000001", "700001", "系列", MakeListVideos("ser", 21));
  // With two folders the default favourites are the first, 555: the three entries and the title
  // expected below are the ones stored under that id.
  lists.SetFolders("9000001", {"555", "556"});
  lists.AddFavourites("555", "默认收藏夹", MakeListVideos("def", 3));
  lists.SetWatchLater("sess", MakeListVideos("wl", 4));
  struct Case {
    const char* typed;
    std::size_t entries;
    std::string title;
    std::vector<std::string> paths;
  };
  const std::string collection = "/x/polymer/web-space/seasons_archives_list";
  const std::string series = "/x/series/archives";
  const Case cases[] = {
      {.typed = "https://space.bilibili.com/9000001/lists/800001?type=season",
       .entries = 31,
       .title = "合集",
       .paths = {collection, collection}},
      {.typed = "https://space.bilibili.com/9000001/channel/seriesdetail?sid=700001",
       .entries = 21,
       .title = "系列",
       .paths = {"/x/series/series", series, series}},
      {.typed = "https://space.bilibili.com/9000001/favlist",
       .entries = 3,
       .title = "默认收藏夹",
       .paths = {"/x/v3/fav/folder/created/list-all", "/x/v3/fav/resource/list"}},
      {.typed = "https://www.bilibili.com/watchlater/#/list",
       .entries = 4,
       .title = "",
       .paths = {"/x/v2/history/toview"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Without this the paths of earlier rows would still be in the record and the exact comparison
    // below would fail.
    site.ClearRequests();
    // Each row is read with the session, though it is the watch-later list that is stored under
    // it.
    const Result<ListContents> read = Read(c.typed, {}, "sess");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->entries.size(), c.entries);
    EXPECT_EQ(read->title, c.title);
    std::vector<std::string> paths;
    for (const RecordedRequest& request : ListRequests()) paths.push_back(request.path);
    // Compares the whole sequence, so an extra, missing or reordered request fails. The 31 and 21
    // videos each need a second page, and the series asks for its own description first.
    EXPECT_EQ(paths, c.paths);
    // The collection's endpoint checks that the request comes from the space page.
    for (const RecordedRequest& request : site.RequestsTo(collection))
      EXPECT_TRUE(request.Header("Referer").value_or("").starts_with(
          "https://space.bilibili.com/9000001/lists/800001"));
  }
}

TEST_F(ListReaderTest, ListsThatNeedALoginOrDoNotExistSaySo) {
  lists.SetWatchLater("sess", MakeListVideos("wl", 4));
  // The last argument ties the list to one session. Others get Login, while the unknown ml99 gets
  // NotFound, so a caller can tell a closed list from a missing one.
  lists.AddFavourites("88", "private", MakeListVideos("p", 2), "owner");
  struct Case {
    const char* typed;
    Text session;
    FailureKind kind;
  };
  const Case cases[] = {
      {.typed = "watchlater", .session = "", .kind = FailureKind::Login},
      {.typed = "watchlater", .session = "other", .kind = FailureKind::Login},
      {.typed = "ml88", .session = "", .kind = FailureKind::Login},
      {.typed = "ml99", .session = "", .kind = FailureKind::NotFound},
      {.typed = "https://space.bilibili.com/1/favlist",
       .session = "",
       .kind = FailureKind::NotFound},  // hidden folders
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Result<ListContents> read = Read(c.typed, {}, c.session);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, c.kind) << read.error().message;
  }
  // The same list opens with the right session, so the refusal above came from the session and not
  // from the list.
  const Result<ListContents> owner = Read("ml88", {}, "owner");
  ASSERT_TRUE(owner) << owner.error().message;
  EXPECT_EQ(owner->entries.size(), 2u);
}

TEST_F(ListReaderTest, TheSelectionStopsReadingOnceItIsMet) {
  lists.AddFavourites("77", "f", MakeListVideos("b", 45));
  // The fields are a count limit and the two ends of a date range. Five entries fit into the first
  // page of 20, so a second request would be a wasted one.
  const Result<ListContents> limited = Read("ml77", {5, {}, {}});
  ASSERT_TRUE(limited);
  EXPECT_EQ(Ids(*limited),
            (std::vector<std::string>{"BV1b01", "BV1b02", "BV1b03", "BV1b04", "BV1b05"}));
  EXPECT_TRUE(limited->stoppedEarly);
  EXPECT_EQ(site.RequestsTo("/x/v3/fav/resource/list").size(), 1u);

  // Newest first, a day apart: days 3 to 5 back are entries 4 to 6; the uploads
  // stop at the first page that reaches past the first day.
  const std::int64_t newest = 1700000000;
  lists.AddUploads("9", MakeListVideos("u", 100, newest));
  site.ClearRequests();
  // A count of 0 sets no limit. BV1u01 is the newest, so three days back is BV1u04 and five days
  // back BV1u06; both ends are included.
  const Result<ListContents> dated = Read("uid9", {0, newest - 5 * 86400, newest - 3 * 86400});
  ASSERT_TRUE(dated) << dated.error().message;
  EXPECT_EQ(Ids(*dated), (std::vector<std::string>{"BV1u04", "BV1u05", "BV1u06"}));
  EXPECT_TRUE(dated->stoppedEarly);
  EXPECT_EQ(site.RequestsTo("/x/space/wbi/arc/search").size(), 1u);
  // The page read holds 30 videos: 3 newer than the range, 3 inside it and 24 older, so 27 fall
  // outside.
  EXPECT_EQ(dated->outsideSelection, 27u);
}

TEST_F(ListReaderTest, AVideosCollectionComesFromItsViewAnswer) {
  const std::vector<FakeListVideo> members = MakeListVideos("m", 3);
  ApiVideo video;
  video.bvid = "BV1m02";
  video.aid = "800002";
  video.title = "member";
  video.parts = {{"700002", "p1", {}}};
  video.ugcSeason = UgcSeasonJson("9000001", "800001", "合集", members);
  api.AddVideo(video);
  // The copy keeps everything but the id and, two lines on, the collection, so only the missing
  // collection can explain the different outcome.
  ApiVideo alone = video;
  alone.bvid = "BV1alone";
  alone.ugcSeason.clear();
  api.AddVideo(alone);

  // Built by hand, since ReadCollectionOf starts from a video id and Read only takes list
  // addresses.
  ListClient client(site.origin(), {}, pacer);
  const Result<ListContents> all = ReadCollectionOf("BV1m02", {}, client);
  ASSERT_TRUE(all) << all.error().message;
  // The video asked for is the second member, yet the whole collection comes back in its own
  // order, not just the part from that video on.
  EXPECT_EQ(Ids(*all), (std::vector<std::string>{"BV1m01", "BV1m02", "BV1m03"}));
  // The caller gave no list address; this one is filled in from the view answer.
  EXPECT_EQ(all->address.id, "800001");
  EXPECT_EQ(all->title, "合集");

  const Result<ListContents> noMembers = ReadCollectionOf("BV1alone", {}, client);
  ASSERT_FALSE(noMembers);
  EXPECT_EQ(noMembers.error().kind, FailureKind::NotFound);
}

TEST(ListDatesTest, DatesReadAsLocalDaysBothEndsIncluded) {
  const std::optional<std::int64_t> start = ParseListDate("2024-02-29", false);
  const std::optional<std::int64_t> end = ParseListDate("2024-02-29", true);
  ASSERT_TRUE(start && end);
  // The end of a day is its last second: 24 x 3600 - 1 = 86399 after its start. That is what lets
  // a range include its final day.
  EXPECT_EQ(*end - *start, 86399);
  EXPECT_EQ(ListDateText(*start), "2024-02-29");
  EXPECT_EQ(ListDateText(*end), "2024-02-29");
  // The shape is strict as well as the calendar: 2023 has no 29 February, "2024-1-01" lacks a
  // digit, and 1969-12-31 lies before the epoch.
  for (const char* wrong : {"2023-02-29", "2024-13-01", "2024-1-01", "24-01-01", "2024/01/01",
                            "2024-01-0x", "", "1969-12-31"})
    EXPECT_FALSE(ParseListDate(wrong, false).has_value()) << wrong;
  // 0 reads as no date rather than as the first day of 1970.
  EXPECT_EQ(ListDateText(0), "");
}

TEST(ListEntryInputTest, AnEntryIsLookedUpByItsBestId) {
  // The first three fields are the bvid, the aid and the episode id. An episode id wins over a
  // bvid, and the aid is used when both are empty.
  EXPECT_EQ(EntryItemInput({"BV1a", "1", "", "t", 0, 0, ""}), "BV1a");
  // This aid is above 2^53, where a double no longer holds every whole number; its digits have to
  // come through unchanged.
  EXPECT_EQ(EntryItemInput({"", "1125899906842624123", "", "t", 0, 0, ""}),
            "av1125899906842624123");
  EXPECT_EQ(EntryItemInput({"BV1a", "1", "606591", "t", 0, 0, ""}), "ep606591");
}

}  // namespace
}  // namespace bv::test
