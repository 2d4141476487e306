// The parse action with what people paste: each input form, with either kind
// chosen, against the fake site's pages and APIs. Each row checks the kind the
// window ends on, the requests in order and what the window shows.

#include <gtest/gtest.h>

#include "app/main_actions.h"
#include "config/settings.h"
#include "fake_site.h"
#include "fake_site_api.h"
#include "fake_window.h"
#include "net/system_texts.h"
#include "play_info.h"
#include "test_images.h"
#include "test_text.h"

namespace bv::test {
namespace {

// Position in the KindCombo list, which the fixture fills as {"EP", "BV"}. The two constants and
// that list must keep the same order.
constexpr int kEp = 0;
constexpr int kBv = 1;

// One site serves items that differ in where they can be found: a two-part video on its page, a
// video and an episode that need the APIs, an episode whose page is enough, and two short links.
// The requests a row expects follow from which of these it names.
class InputParseTest : public ::testing::Test {
 protected:
  InputParseTest() : api(site) {
    state.settings.siteOrigin = site.origin();
    state.settings.apiOrigin = site.origin();
    state.settings.shortLinkOrigin = api.ShortLinkOrigin();
    state.settings.sessionCookie = "sess";
    window.SetItems(Control::KindCombo, {"EP", "BV"}, kBv);
    site.AddFile("/cover/v.png", cover, "image/png");

    ApiVideo parts;
    parts.bvid = "BV17x411w7KC";
    parts.aid = "170001";
    parts.title = U8(u8"合辑");
    parts.pic = site.origin() + "/cover/v.png";
    // With this page shape the lookup is done after the page itself: the rows for this video
    // expect no play address request, just the page and the cover.
    parts.page = ApiPageShape::Classic;
    // The parts offer different numbers of qualities, so the count shows which part was taken: 4
    // entries for P1, 2 for P2.
    parts.parts = {{"279786", U8(u8"第一段"), {{80, PlayInfo(StandardQualities())}}},
                   {"275431", U8(u8"第二段"), {{80, PlayInfo({{64, "720P"}, {32, "480P"}})}}}};
    api.AddVideo(parts);

    ApiVideo apiOnly;
    apiOnly.bvid = "BV1ApiOnlyVd";
    apiOnly.aid = "4242";
    apiOnly.title = U8(u8"只在接口里");
    apiOnly.desc = U8(u8"简介");
    apiOnly.pic = site.origin() + "/cover/v.png";
    // The rows expect the page to be asked first for this video too, and then the view, nav and
    // signed play address APIs in that order.
    apiOnly.parts = {{"7007", U8(u8"只在接口里"), {{80, PlayInfo(StandardQualities())}}}};
    api.AddVideo(apiOnly);

    // The ids the rows use for this episode (ep606591, ss42290, cid 35306865840) are not set here;
    // they come with the sample. A change to the sample has to be followed in the expected
    // requests.
    ApiEpisode episode = SampleApiEpisode();
    episode.evaluate = U8(u8"简介");
    episode.cover = site.origin() + "/cover/v.png";
    episode.playInfoByQuality = {{80, PlayInfo(StandardQualities())}};
    api.AddEpisode(episode);

    EpisodeItem classic;
    classic.epId = "327107";
    classic.cid = "6006";
    classic.bvid = "BV1Xa411c7Fz";
    classic.titleFormat = U8(u8"第2话");
    classic.longTitle = U8(u8"经典");
    classic.seriesTitle = U8(u8"经典番剧");
    classic.cover = "//" + site.origin().substr(7) + "/cover/v.png";
    classic.playInfoByQuality = {{80, PlayInfo(StandardQualities())}};
    site.AddEpisode(classic);

    // Of this query the part number must survive and the sharing field must not: the row for the
    // link expects "/video/BV17x411w7KC?p=2".
    api.AddShortLink("5x4wy5f", site.origin() + "/video/BV17x411w7KC?p=2&share_source=COPY");
    // No video has the number 999, so the link itself resolves and the lookup of its target is
    // what fails.
    api.AddShortLink("lost", site.origin() + "/video/av999");
  }

  // Lists a single stream whatever `qualities` holds. The count a row expects is therefore that of
  // the offered qualities, not of the streams.
  std::string PlayInfo(std::vector<Quality> qualities) const {
    PlayAnswerShape playShape;
    playShape.qualities = std::move(qualities);
    playShape.video = {{80, "avc1.640032", site.origin() + "/v/video.m4s"}};
    return PlayInfoJson(playShape);
  }

  // Sets the window up as a user would leave it and runs one parse. The logs are cleared after the
  // set-up and before the run, so the events and requests read afterwards belong to the action
  // alone. The MainActions object is new each time, but `window` and `state` carry over from the
  // parse before.
  void Parse(int kind, const std::string& typedUtf8) {
    window.SelectIndex(Control::KindCombo, kind);
    window.SetText(Control::IdEdit, Utf8ToAnsi(typedUtf8));
    // A marker: a lookup that fails must leave this title in place.
    window.SetText(Control::TitleLabel, "old title");
    window.ClearEvents();
    site.ClearRequests();
    MainActions(window, state).RunParse();
  }

  // The controls the display was written to, in order; the quality list once.
  std::vector<Control> DisplayOrder() const {
    std::vector<Control> order;
    for (const auto& event : window.Events()) {
      // Emptying a list is not counted as writing, and events such as the busy cursor are left
      // out, so `control` is read just for events that concern a control.
      const bool written = event.kind == FakeWindow::EventKind::SetText ||
                           event.kind == FakeWindow::EventKind::SetPicture ||
                           event.kind == FakeWindow::EventKind::AddItem;
      // Merges neighbouring writes to the same control: four added qualities give one QualityCombo
      // entry. A control written again after another one would appear twice and fail the
      // comparison of the order.
      if (written && (order.empty() || order.back() != *event.control))
        order.push_back(*event.control);
    }
    return order;
  }

  // `site` must stay ahead of `api`, which is constructed from it; members are built in the order
  // of their declaration.
  FakeSite site;
  FakeSiteApi api;
  FakeWindow window;
  SharedState state;
  std::string cover = MakePng(2, 2, 10, 20, 30);
};

// One input with all that is expected of it. `chosen` is the kind selected before the parse and
// `kind` the one selected after it; they differ where the input itself tells its kind, as
// "ep606591" does with BV chosen.
struct Row {
  std::string typed;  // UTF-8
  int chosen;
  int kind;  // KindCombo afterwards
  // Request targets in order; an entry ending in "*" is a prefix (signed queries).
  std::vector<std::string> requests;
  std::string title, line;  // TitleLabel, EpisodeLabel (UTF-8)
  // 0 marks a lookup that fails; the checks of the episode line, the display order and the lookup
  // path are then skipped.
  std::size_t qualities;
  std::string message;  // UTF-8; empty for none
};

TEST_F(InputParseTest, EveryFormFindsItsItem) {
  const std::string coverPath = "/cover/v.png";
  const std::string viewApiOnly = "/x/web-interface/view?bvid=BV1ApiOnlyVd";
  // The "*" stands for the rest of the signed query, which is not compared.
  const std::string signedApiOnly = "/x/player/wbi/playurl?bvid=BV1ApiOnlyVd&cid=7007&*";
  const std::string season = "/pgc/view/web/season?ep_id=606591";
  const std::string episodePlay = "/pgc/player/web/playurl?ep_id=606591&cid=35306865840&*";
  const Row rows[] = {
      {.typed = "17x411w7KC",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/video/BV17x411w7KC", coverPath},
       .title = U8(u8"合辑 P1 第一段"),
       .line = "",
       .qualities = 4,
       .message = ""},
      {.typed = " BV17x411w7KC  p=2 ",
       .chosen = kEp,
       .kind = kBv,
       .requests = {"/video/BV17x411w7KC?p=2", coverPath},
       .title = U8(u8"合辑 P2 第二段"),
       .line = "",
       .qualities = 2,
       .message = ""},
      {.typed = "https://m.bilibili.com/video/av170001?p=2#reply",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/x/web-interface/view?aid=170001", "/video/BV17x411w7KC?p=2", coverPath},
       .title = U8(u8"合辑 P2 第二段"),
       .line = "",
       .qualities = 2,
       .message = ""},
      {.typed = U8(u8"【合辑-哔哩哔哩】 https://b23.tv/5x4wy5f"),
       .chosen = kEp,
       .kind = kBv,
       .requests = {"/b23/5x4wy5f", "/video/BV17x411w7KC?p=2", coverPath},
       .title = U8(u8"合辑 P2 第二段"),
       .line = "",
       .qualities = 2,
       .message = ""},
      {.typed = "bv1ApiOnlyVd",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/video/BV1ApiOnlyVd", viewApiOnly, "/x/web-interface/nav", signedApiOnly,
                    coverPath},
       .title = U8(u8"只在接口里"),
       .line = "",
       .qualities = 4,
       .message = ""},
      {.typed = "ep606591",
       .chosen = kBv,
       .kind = kEp,
       .requests = {"/bangumi/play/ep606591", season, episodePlay, coverPath},
       .title = U8(u8"名侦探"),
       .line = U8(u8"第1话：瞒天过海"),
       .qualities = 4,
       .message = ""},
      {.typed = "https://www.bilibili.com/bangumi/play/ss42290/?from=search#top",
       .chosen = kEp,
       .kind = kEp,
       .requests = {"/pgc/view/web/season?season_id=42290", "/bangumi/play/ep606591", season,
                    episodePlay, coverPath},
       .title = U8(u8"名侦探"),
       .line = U8(u8"第1话：瞒天过海"),
       .qualities = 4,
       .message = ""},
      // The page's cover has no scheme and is fetched over https, which this site
      // does not speak.
      {.typed = "EP327107",
       .chosen = kBv,
       .kind = kEp,
       .requests = {"/bangumi/play/ep327107"},
       .title = U8(u8"经典番剧"),
       .line = U8(u8"第2话：经典"),
       .qualities = 4,
       .message = ""},
      // Nothing to find: the defined messages, the display as it was.
      {.typed = "x!y",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/video/BVx!y"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"该视频无法解析")},
      {.typed = "nosuchvideo",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/video/BVnosuchvideo", "/x/web-interface/view?bvid=BVnosuchvideo"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"该视频无法解析")},
      {.typed = "https://example.com/video/BV17x411w7KC",
       .chosen = kEp,
       .kind = kEp,
       .requests = {"/bangumi/play/ephttps://example.com/video/BV17x411w7KC"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"解析失败")},
      {.typed = "https://b23.tv/gone",
       .chosen = kBv,
       .kind = kBv,
       .requests = {"/b23/gone"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"该视频无法解析")},
      {.typed = "https://b23.tv/gone",
       .chosen = kEp,
       .kind = kEp,
       .requests = {"/b23/gone"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"解析失败")},
      // The link's target failed: told in the target's kind, not the one chosen.
      {.typed = "https://b23.tv/lost",
       .chosen = kEp,
       .kind = kBv,
       .requests = {"/b23/lost", "/x/web-interface/view?aid=999"},
       .title = "old title",
       .line = "",
       .qualities = 0,
       .message = U8(u8"该视频无法解析")},
  };
  // The rows share one window and run in order, so they also show that nothing is left over: a
  // failing row after one with 4 qualities must find the quality list empty again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    Parse(row.chosen, row.typed);
    EXPECT_EQ(window.SelectedIndex(Control::KindCombo), row.kind);
    const auto requests = site.Requests();
    // Has to be an ASSERT: the loop below indexes both lists with the same `i` and would run past
    // the end of the shorter one if the counts differed.
    ASSERT_EQ(requests.size(), row.requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::string& expected = row.requests[i];
      if (expected.ends_with("*"))
        EXPECT_TRUE(requests[i].target.starts_with(expected.substr(0, expected.size() - 1)))
            << requests[i].target;
      else
        EXPECT_EQ(requests[i].target, expected);
    }
    // The page and the APIs carry the run's cookie text; the cover none.
    for (const auto& request : requests) {
      // Short link requests and the cover are exempt. For the others a missing cookie becomes an
      // empty text and fails the check instead of throwing. rfind from position 0 gives 0 just
      // when the text starts with the expected part, so more may follow it.
      if (request.path != coverPath && !request.path.starts_with("/b23/")) {
        EXPECT_EQ(request.cookie.value_or("").rfind("CURRENT_FNVAL=16;SESSDATA=sess", 0), 0u)
            << request.target;
      }
    }
    EXPECT_EQ(window.GetText(Control::TitleLabel), Utf8ToAnsi(row.title));
    EXPECT_EQ(window.Items(Control::QualityCombo).size(), row.qualities);
    if (row.qualities > 0) {
      EXPECT_EQ(window.GetText(Control::EpisodeLabel), Utf8ToAnsi(row.line));
      // Page items and API items alike, in the order of their kind.
      const std::vector<Control> order =
          row.kind == kBv ? std::vector<Control>{Control::QualityCombo, Control::TitleLabel,
                                                 Control::DescriptionLabel, Control::EpisodeLabel,
                                                 Control::CoverPicture}
                          : std::vector<Control>{Control::QualityCombo, Control::EpisodeLabel,
                                                 Control::TitleLabel, Control::DescriptionLabel,
                                                 Control::CoverPicture};
      EXPECT_EQ(DisplayOrder(), order);
      // The EP327107 row shows its item without a cover request reaching this site, so there is no
      // picture to compare.
      if (row.requests.back() == coverPath) {
        EXPECT_EQ(window.Picture(Control::CoverPicture), cover);
      }
      // An item put together from the APIs counts as Page as well; Forced would be wrong for each
      // of these rows.
      EXPECT_EQ(state.lookupPath, LookupPath::Page);
    }
    // An empty `message` becomes an empty list, so a message box that nobody expected fails the
    // row too.
    const std::vector<Text> messages =
        row.message.empty() ? std::vector<Text>{} : std::vector<Text>{Utf8ToAnsi(row.message)};
    EXPECT_EQ(window.MessageTexts(), messages);
  }
}

// A refusal by the site must be told as such and not as an item that cannot be parsed. Each case
// lets a single endpoint refuse and picks an input whose lookup depends on it.
TEST_F(InputParseTest, RefusalsAndLimitsAreNamed) {
  struct Case {
    std::string path;  // the endpoint that refuses
    // The form the refusal takes. The cases cover an HTTP status, several answer codes and a
    // voucher, and expect the same text for them all.
    Refusal refusal;
    int kind;
    std::string typed;
    std::string message;
  };
  const std::string risk = U8(u8"站点拒绝了请求(风控),请稍后再试或登录后重试");
  const Case cases[] = {
      {.path = "/x/web-interface/view",
       .refusal = Refusal::Http412,
       .kind = kBv,
       .typed = "BV1ApiOnlyVd",
       .message = risk},
      {.path = "/x/player/wbi/playurl",
       .refusal = Refusal::Code352,
       .kind = kBv,
       .typed = "BV1ApiOnlyVd",
       .message = risk},
      {.path = "/x/web-interface/view",
       .refusal = Refusal::Code799,
       .kind = kBv,
       .typed = "av4242",
       .message = risk},
      {.path = "/pgc/view/web/season",
       .refusal = Refusal::Code412,
       .kind = kEp,
       .typed = "ep606591",
       .message = risk},
      {.path = "/pgc/view/web/season",
       .refusal = Refusal::Voucher,
       .kind = kEp,
       .typed = "ss42290",
       .message = risk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.typed);
    api.Refuse(c.path, c.refusal);
    Parse(c.kind, c.typed);
    EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Utf8ToAnsi(c.message)});
    // In the playurl case the view API has already answered with the title when the refusal comes.
    // The old title must stay even then, so nothing may be shown before the whole lookup has
    // succeeded.
    EXPECT_EQ(window.GetText(Control::TitleLabel), "old title");
    EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
    // Lifts the refusal before the next case. Left in place, the one on the view API would stop
    // the second case before it reached the play address it is meant to test.
    api.Refuse(c.path, Refusal::None);
  }

  // An episode that exists but may not be played: its play address answer carries an error code
  // and the site's own message. The window is expected to show its own wording for this, not the
  // site's text.
  ApiEpisode limited;
  limited.epId = "700";
  limited.seasonId = "70";
  limited.cid = "7";
  limited.title = "1";
  limited.playUrlCode = -10403;
  limited.playUrlMessage = U8(u8"抱歉您所在地区不可观看！");
  api.AddEpisode(limited);
  // A bare number has no prefix to tell its kind, so EP has to be the chosen one here.
  Parse(kEp, "700");
  EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Ansi(u8"该内容有地区或付费限制")});
  EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
}

}  // namespace
}  // namespace bv::test
