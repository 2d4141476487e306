// Lists on the command line, as a user runs bvsave-cli: `list` and `get` of a
// favourites folder of 45 entries (pages of 20), of an uploader whose search the
// site refuses after three pages, of a collection; the history and --skip-saved;
// the spacing of the requests and the waits after refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_fixture.h"
#include "fake_site_api.h"
#include "fake_site_lists.h"
#include "lookup/list_reader.h"
#include "test_gzip.h"
#include "test_text.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The relay notes a request when its head arrives; on a busy machine that can be
// some tens of milliseconds after the program let it go. Gaps are checked with this
// much taken off: a program that did not pace would show gaps of a few ms.
constexpr milliseconds kInterval = 300ms;
constexpr milliseconds kSlack = 100ms;
const std::string kFolder =
    "https://space.bilibili.com/9000001/favlist?fid=1234567801&ftype=create";

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::istringstream lines(text);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

milliseconds Gap(const RecordedRequest& a, const RecordedRequest& b) {
  return std::chrono::duration_cast<milliseconds>(b.at - a.at);
}

class CliListTest : public CliTest {
 protected:
  CliListTest() : api(site), lists(site) {
    SetVariable("BVSAVE_REQUEST_INTERVAL", "0.3");
    SetVariable("BVSAVE_RISK_BACKOFF", "0.5,1");
    favourites = MakeListVideos("fav", 45);
    favourites[7].attr = 9;
    favourites[7].title = U8(u8"已失效视频");
    lists.AddFavourites("1234567801", U8(u8"我的收藏"), favourites);
  }

  // The list's video on the site, ready to be saved.
  void Serve(const FakeListVideo& video) {
    VideoItem item = SimpleVideo(video.bvid.substr(2), video.title);
    item.playInfoByQuality = {{80, DashPlayInfo(80)}, {64, DashPlayInfo(64)}};
    site.AddVideo(item);
  }

  // Requests to the site itself (pages and APIs), not to the content server.
  std::vector<RecordedRequest> SiteRequests() const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : site.Requests())
      if (!request.path.starts_with("/media/")) found.push_back(request);
    return found;
  }

  FakeSiteApi api;
  FakeSiteLists lists;
  std::vector<FakeListVideo> favourites;
};

TEST_F(CliListTest, ListPrintsEveryEntryOfAFolderReadInPagesOfTwenty) {
  const CliRun text = RunCli({"list", kFolder});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(U8(
                u8"favourites 1234567801 \"我的收藏\": 44 entries (45 in the list), 1 left out")),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  1  BV1fav01  "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  44  BV1fav45  "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(U8(u8"left out BV1fav08 已失效视频: removed or hidden")),
            std::string::npos)
      << text.out;
  const std::vector<RecordedRequest> pages = site.RequestsTo("/x/v3/fav/resource/list");
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 1; i < pages.size(); ++i)
    EXPECT_GE(Gap(pages[i - 1], pages[i]), kInterval - kSlack);
  EXPECT_TRUE(FileNames(Downloads()).empty());  // nothing saved

  const CliRun json = RunCli({"list", "--json", "--limit", "3", "ml1234567801"});
  EXPECT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> objects = JsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["kind"], "favourites");
  EXPECT_EQ(objects[0]["title"], U8(u8"我的收藏"));
  ASSERT_EQ(objects[0]["entries"].size(), 3u);
  EXPECT_EQ(objects[0]["entries"][2]["bvid"], "BV1fav03");
  EXPECT_EQ(objects[0]["entries"][2]["aid"], "800003");  // exact text
  EXPECT_EQ(objects[0]["entries"][2]["parts"], 1);
  EXPECT_TRUE(objects[0]["stopped_early"].get<bool>());
}

TEST_F(CliListTest, GetSavesTheChosenEntriesRecordsThemAndSkipsThemNextTime) {
  for (int i : {0, 1, 2}) Serve(favourites[i]);
  const std::string out = Downloads().string();
  const CliRun first = RunCli({"get", "-o", out, "--limit", "2", kFolder});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(FileNames(Downloads()), (std::vector<std::string>{"video 1.mp4", "video 2.mp4"}));
  EXPECT_NE(first.err.find("summary: 2 saved, 0 skipped, 0 failed"), std::string::npos)
      << first.err;
  // Lookups and each job's first page request keep the interval too; the job then
  // asks for its page once more in the chosen quality, as a single get does.
  const std::vector<RecordedRequest> requests = SiteRequests();
  ASSERT_GE(requests.size(), 5u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    if (requests[i].cookie.value_or("").find("CURRENT_QUALITY") != std::string::npos) continue;
    EXPECT_GE(Gap(requests[i - 1], requests[i]), kInterval - kSlack)
        << requests[i - 1].target << " then " << requests[i].target;
  }

  const CliRun history = RunCli({"history", "--json"});
  EXPECT_EQ(history.status, 0) << history.err;
  const std::vector<nlohmann::json> saved = JsonLines(history.out);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["item"], "video:BV1fav02:p1");  // newest first
  EXPECT_EQ(saved[1]["item"], "video:BV1fav01:p1");
  EXPECT_EQ(saved[0]["quality"], 80);
  EXPECT_TRUE(saved[0]["present"].get<bool>());
  EXPECT_GT(saved[0]["size"].get<std::int64_t>(), 0);
  const CliRun historyText = RunCli({"history"});
  EXPECT_NE(historyText.out.find("video:BV1fav01:p1  80  video 1"), std::string::npos)
      << historyText.out;

  // Saved before in that quality with the file there: skipped. With the quality
  // given as a number and one part each, not even a lookup is made.
  site.ClearRequests();
  const CliRun again =
      RunCli({"get", "-o", out, "--limit", "3", "--skip-saved", "--quality", "80", kFolder});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("summary: 1 saved, 2 skipped, 0 failed"), std::string::npos)
      << again.err;
  EXPECT_TRUE(site.RequestsTo("/video/BV1fav01").empty());
  EXPECT_FALSE(site.RequestsTo("/video/BV1fav03").empty());

  // Another quality, or a file that is gone, is no reason to skip.
  fs::remove(Downloads() / "video 1.mp4");
  const CliRun gone = RunCli({"get", "-o", out, "--limit", "2", "--skip-saved", "--quality", "64",
                              "--overwrite", kFolder});
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_NE(gone.err.find("summary: 2 saved, 0 skipped"), std::string::npos) << gone.err;
  const CliRun single = RunCli({"get", "-o", out, "--limit", "1", "--skip-saved", "BV1fav02"});
  EXPECT_NE(single.err.find("saved before"), std::string::npos) << single.err;
}

TEST_F(CliListTest, UploadsRefusedAfterThreePagesAreReadOnFromTheUnsignedList) {
  std::vector<FakeListVideo> uploads = MakeListVideos("up", 100, 1700000000);
  lists.AddUploads("9000001", uploads);
  lists.RefuseRequests("/x/space/wbi/arc/search", Refusal::Code352, 4);
  Serve(uploads[94]);
  Serve(uploads[95]);
  const CliRun listed = RunCli({"list", "--json", "https://space.bilibili.com/9000001/video"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<nlohmann::json> objects = JsonLines(listed.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["entries"].size(), 100u);
  ASSERT_EQ(objects[0]["notes"].size(), 1u);
  EXPECT_NE(objects[0]["notes"][0].get<std::string>().find("unsigned"), std::string::npos);

  // Entries 95 and 96 were published 94 and 95 days before the newest.
  const std::string since = ListDateText(1700000000 - 95 * 86400);
  const std::string until = ListDateText(1700000000 - 94 * 86400);
  const CliRun got =
      RunCli({"get", "-o", Downloads().string(), "--since", since, "--until", until, "uid9000001"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(FileNames(Downloads()), (std::vector<std::string>{"video 95.mp4", "video 96.mp4"}));
  EXPECT_NE(got.err.find("note: the signed list of uploads was refused"), std::string::npos)
      << got.err;
}

TEST_F(CliListTest, ACollectionIsSavedWholeAndAMemberOnlyWhenAsked) {
  const std::vector<FakeListVideo> members = MakeListVideos("col", 3);
  lists.AddCollection("9000001", "800001", U8(u8"合集"), members);
  for (const FakeListVideo& member : members) Serve(member);
  const CliRun got = RunCli({"get", "-q", "-o", Downloads().string(),
                             "https://space.bilibili.com/9000001/lists/800001?type=season"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(FileNames(Downloads()),
            (std::vector<std::string>{"video 1.mp4", "video 2.mp4", "video 3.mp4"}));

  // A member's view answer names the collection; only --collection makes it the list.
  ApiVideo member;
  member.bvid = "BV1member";
  member.aid = "800002";
  member.title = "member";
  member.parts = {{"700002", "p1", {}}};
  member.ugcSeason = UgcSeasonJson("9000001", "800001", U8(u8"合集"), members);
  api.AddVideo(member);
  const CliRun plain = RunCli({"list", "BV1member"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("add --collection"), std::string::npos) << plain.err;
  const CliRun whole = RunCli({"list", "--collection", "BV1member"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find(U8(u8"collection 800001 of 9000001 \"合集\": 3 entries")),
            std::string::npos)
      << whole.out;
}

TEST_F(CliListTest, RefusalsAreWaitedOutOrEndTheRunWithStatusThree) {
  lists.RefuseRequests("/x/v3/fav/resource/list", Refusal::Code352, 2, 2);
  const CliRun waited = RunCli({"list", kFolder});
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_NE(waited.err.find(U8(u8"risk control refused (风控校验失败); waiting 0.5 s")),
            std::string::npos)
      << waited.err;
  EXPECT_NE(waited.err.find("wait 2 of 2"), std::string::npos) << waited.err;
  const std::vector<RecordedRequest> pages = site.RequestsTo("/x/v3/fav/resource/list");
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_GE(Gap(pages[1], pages[2]), 500ms - kSlack);
  EXPECT_GE(Gap(pages[2], pages[3]), 1000ms - kSlack);

  lists.RefuseRequests("/x/v3/fav/resource/list", Refusal::Http412, 6);
  site.ClearRequests();
  const CliRun noWait = RunCli({"get", "--no-wait", kFolder});
  EXPECT_EQ(noWait.status, 3) << noWait.err;
  EXPECT_NE(noWait.err.find("HTTP 412"), std::string::npos) << noWait.err;
  EXPECT_EQ(site.RequestsTo("/x/v3/fav/resource/list").size(), 1u);

  site.ClearRequests();
  const CliRun gaveUp = RunCli({"get", kFolder});
  EXPECT_EQ(gaveUp.status, 3) << gaveUp.err;
  EXPECT_NE(gaveUp.err.find("again after 2 waits"), std::string::npos) << gaveUp.err;
  EXPECT_EQ(site.RequestsTo("/x/v3/fav/resource/list").size(), 3u);
}

TEST_F(CliListTest, ALookupRefusedByRiskControlIsWaitedOutAndTriedAgain) {
  Serve(favourites[0]);
  Serve(favourites[1]);
  // The second entry's page is refused once, and so is every view answer: the
  // lookup says risk control, and the batch waits before it asks again.
  api.Refuse("/x/web-interface/view", Refusal::Http412);
  auto pages = std::make_shared<std::atomic<int>>(0);
  site.AddHandler(
      "/video/BV1fav02", [this, pages](const ServerRequest& request, ServerResponse& response) {
        if (++*pages == 1) {
          response.status = 412;
          response.SetContent(R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})",
                              "application/json");
          return;
        }
        response.SetHeader("Content-Encoding", "gzip");
        response.SetContent(GzipCompress(site.VideoPageText("1fav02", request.Header("Cookie"))),
                            "text/html; charset=utf-8");
      });
  const CliRun got = RunCli({"get", "-o", Downloads().string(), "--limit", "2", kFolder});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(FileNames(Downloads()), (std::vector<std::string>{"video 1.mp4", "video 2.mp4"}));
  EXPECT_NE(got.err.find("waiting 0.5 s"), std::string::npos) << got.err;
  const std::vector<RecordedRequest> refused = site.RequestsTo("/video/BV1fav02");
  ASSERT_GE(refused.size(), 2u);
  EXPECT_GE(Gap(refused[0], refused[1]), 500ms - kSlack);
}

}  // namespace
}  // namespace bv::test
