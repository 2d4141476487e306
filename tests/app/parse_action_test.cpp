// The parse action (解析) on videos: the page with its play information, pages of
// other shapes, the forced path and its notice, covers, and the kind it follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/main_actions.h"
#include "config/settings.h"
#include "connection_recorder.h"
#include "fake_site.h"
#include "fake_window.h"
#include "net/system_texts.h"
#include "parse_action_fixture.h"
#include "play_info.h"
#include "test_images.h"
#include "test_text.h"

namespace bv::test {
namespace {

TEST_F(RunParseTest, VideoWithPlayInfoShowsTheItemAndItsQualities) {
  site.AddVideo(Video());
  // Forced and the episode line are left-overs of an earlier item, set so that the checks below
  // can see this parse replace both.
  state.lookupPath = LookupPath::Forced;
  window.SetText(Control::EpisodeLabel, "episode line of an earlier item");
  ParseVideo();

  EXPECT_TRUE(window.Messages().empty());
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
  EXPECT_EQ(window.GetText(Control::DescriptionLabel),
            Ansi(u8"UP主：测试\n转载请注明出处 https://t.cn/A6x"));
  EXPECT_EQ(window.GetText(Control::EpisodeLabel), "");
  EXPECT_EQ(window.Items(Control::QualityCombo), Descriptions());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), 0);
  EXPECT_EQ(window.Picture(Control::CoverPicture), cover);
  EXPECT_EQ(state.lookupPath, LookupPath::Page);

  const auto requests = site.Requests();
  // The page and the cover are all that is asked: play information found in the page makes a play
  // address request needless. The cover goes out without a cookie.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/video/BV" + kVideoId);
  EXPECT_EQ(requests[0].cookie, PageCookie());
  EXPECT_EQ(requests[1].target, "/cover/a.png");
  EXPECT_EQ(requests[1].cookie, std::nullopt);
}

TEST_F(RunParseTest, VideoIdIsRequestedExactlyAsTyped) {
  // A "BV" prefix is read as the site's own id form (see the input table suite).
  for (const Text id : {"1XK4Y1S7AB", "1xK4y1s7Ab%20", "1xK4y1s7Ab?x=1"}) {
    // No such video is registered, so the lookup fails, which does not matter here. What counts is
    // that the first request carries the typed text unchanged: capitals stay, "%20" is not
    // decoded, and "?x=1" is kept as a query.
    ParseVideo(id);
    const auto requests = site.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].target, "/video/BV" + id);
  }
}

TEST_F(RunParseTest, EmptySessionCookieStillSendsTheCookieText) {
  site.AddVideo(Video());
  state.settings.sessionCookie.clear();
  ParseVideo();
  ASSERT_FALSE(site.Requests().empty());
  EXPECT_EQ(site.Requests()[0].cookie, "CURRENT_FNVAL=16;SESSDATA=;");
}

TEST_F(RunParseTest, RemovedVideoIsReportedEvenWithStateTexts) {
  // Both shapes hold the texts of a complete item, with and without play information. The notice
  // must win over them, and before the forced path is taken or a cover fetched.
  for (const auto shape : {VideoPageShape::WithPlayInfo, VideoPageShape::WithoutPlayInfo}) {
    VideoItem item = Video(shape);
    item.removedNotice = true;
    site.AddVideo(item);
    ShowPreviousItem();
    ParseVideo();
    EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().videoGone});
    ExpectPreviousItemShown();
    EXPECT_TRUE(site.RequestsTo("/cover/a.png").empty());
  }
}

TEST_F(RunParseTest, VideoPagesOfAnotherShapeAreUnparsable) {
  struct Case {
    const char* name;
    VideoPageShape shape;
    // Scripts added to the page change how many state texts the lookup finds, which makes an
    // otherwise good page one of an unknown shape.
    int extraScripts;
    bool unreachable;
  };
  const Case cases[] = {
      {.name = "four state texts",
       .shape = VideoPageShape::WithPlayInfo,
       .extraScripts = 1,
       .unreachable = false},
      {.name = "five state texts",
       .shape = VideoPageShape::WithoutPlayInfo,
       .extraScripts = 3,
       .unreachable = false},
      {.name = "no end marker",
       .shape = VideoPageShape::NoEndMarker,
       .extraScripts = 0,
       .unreachable = false},
      {.name = "error page",
       .shape = VideoPageShape::Error,
       .extraScripts = 0,
       .unreachable = false},
      {.name = "site unreachable",
       .shape = VideoPageShape::WithPlayInfo,
       .extraScripts = 0,
       .unreachable = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoItem item = Video(c.shape);
    item.extraScripts = c.extraScripts;
    site.AddVideo(item);
    // Set in each round, either way, so the order of the cases does not matter.
    state.settings.siteOrigin = c.unreachable ? UnreachableOrigin() : site.origin();
    // Starts from Forced to show that a failed lookup also puts the path back to Page.
    state.lookupPath = LookupPath::Forced;
    ShowPreviousItem();
    ParseVideo();
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].text, Texts().videoUnparsable);
    EXPECT_EQ(window.Messages()[0].buttons, MessageButtons::Ok);
    ExpectPreviousItemShown();
    EXPECT_EQ(state.lookupPath, LookupPath::Page);
    // An unknown page shape is a failure and not a reason for the forced path, so the play address
    // must not be asked for.
    EXPECT_TRUE(site.RequestsTo("/x/player/playurl").empty());
  }
}

TEST_F(RunParseTest, VideoWithoutPlayInfoTakesTheForcedPath) {
  VideoItem item = Video(VideoPageShape::WithoutPlayInfo);
  // Just the name and value of each cookie may be sent back; path, domain and expiry must not turn
  // up in the play address request checked below.
  item.setCookies = {"buvid3=7F2C61A0-infoc; path=/; domain=127.0.0.1",
                     "b_nut=1700000000; path=/; expires=Sun, 01 Jan 2034 00:00:00 GMT"};
  site.AddVideo(item);
  ParseVideo();

  EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().forcedParseNotice});
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
  EXPECT_EQ(window.GetText(Control::EpisodeLabel), "");
  EXPECT_EQ(window.Picture(Control::CoverPicture), cover);
  // The request asks for qn=16, yet the whole list is expected, because the answer names every
  // quality on offer and not just the one asked for.
  EXPECT_EQ(window.Items(Control::QualityCombo), Descriptions());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), 0);
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);

  const auto playUrl = site.RequestsTo("/x/player/playurl");
  ASSERT_EQ(playUrl.size(), 1u);
  EXPECT_EQ(playUrl[0].target,
            "/x/player/playurl?cid=279786&qn=16&type=&otype=json&fourk=1&bvid=BV1xK4y1s7Ab"
            "&fnver=0&fnval=16");
  // The cookies the page set come first, then the run's own text.
  EXPECT_EQ(playUrl[0].cookie,
            "buvid3=7F2C61A0-infoc; b_nut=1700000000; CURRENT_FNVAL=16;SESSDATA=" + kSessdata);
}

TEST_F(RunParseTest, ForcedPathNoticeComesBeforeAnyDisplayChange) {
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  ParseVideo();
  const auto events = window.Events();
  const auto notice = std::find_if(events.begin(), events.end(),
                                   [](const auto& e) { return e.kind == Kind::Message; });
  ASSERT_NE(notice, events.end());
  // Nothing may be shown before the user has seen the notice. Emptying the quality list is not
  // among the forbidden events, as that happens at the start of a parse.
  for (auto e = events.begin(); e != notice; ++e) {
    EXPECT_NE(e->kind, Kind::SetText);
    EXPECT_NE(e->kind, Kind::SetPicture);
    EXPECT_NE(e->kind, Kind::AddItem);
  }
  // Without this check the test would also pass for a lookup that gave up after the notice and
  // displayed nothing.
  EXPECT_TRUE(std::any_of(notice, events.end(), [](const auto& e) {
    return e.kind == Kind::SetText && e.control == Control::TitleLabel;
  }));
}

TEST_F(RunParseTest, ForcedPathAsksTheSiteNothingMoreWhileItsNoticeIsOpen) {
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  std::vector<std::string> askedWhileOpen;
  // The hook runs inside the message box call, which lets the test look at the site's log while
  // the notice is still open.
  window.SetMessageHook([&](const Text&, MessageButtons) {
    // The box is open for as long as the hook runs: a lookup that went on meanwhile
    // would have asked for the cover and the play information by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& request : site.Requests()) askedWhileOpen.push_back(request.target);
  });
  ParseVideo();
  EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().forcedParseNotice});
  // The page alone was asked for up to then; its missing play information is what brought up the
  // notice.
  EXPECT_EQ(askedWhileOpen, std::vector<std::string>{"/video/BV" + kVideoId});
  // Once it was closed, the lookup went on.
  EXPECT_EQ(site.RequestsTo("/cover/a.png").size(), 1u);
  EXPECT_EQ(site.RequestsTo("/x/player/playurl").size(), 1u);
  EXPECT_EQ(window.Items(Control::QualityCombo), Descriptions());
}

TEST_F(RunParseTest, ForcedPathWithAFailedPlayUrlAnswerLeavesNoQuality) {
  VideoItem item = Video(VideoPageShape::WithoutPlayInfo);
  item.playInfoByQuality = {{80, PlayInfo(80)}};  // the endpoint answers qn=16 with -404
  site.AddVideo(item);
  ParseVideo();
  // The item is shown although its qualities could not be had: the title comes from the page,
  // which was read well before the failed request. The path stays Forced as well.
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
  EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), -1);
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
}

TEST_F(RunParseTest, EmptyQualityListLeavesNothingSelected) {
  VideoItem item = Video();
  // An answer that offers no quality is not an error: there is no message and the title is shown,
  // but with nothing selected no download can be started.
  item.playInfoByQuality = {{80, PlayInfo(80, {})}};
  site.AddVideo(item);
  ParseVideo();
  EXPECT_TRUE(window.Messages().empty());
  EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), -1);
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
}

TEST_F(RunParseTest, CoverAddressIsUnescapedBeforeTheFetch) {
  VideoItem item = Video();
  // "%2C" is an escaped comma, so "/cover/a%2Cb.png" has to be requested as "/cover/a,b.png", the
  // name under which the picture is registered below.
  item.pic = site.origin() + "/cover/a%2Cb.png";
  site.AddVideo(item);
  const std::string other = MakePng(1, 1, 0, 0, 255);
  site.AddFile("/cover/a,b.png", other, "image/png");
  ParseVideo();
  ASSERT_EQ(site.Requests().size(), 2u);
  EXPECT_EQ(site.Requests()[1].target, "/cover/a,b.png");
  EXPECT_EQ(window.Picture(Control::CoverPicture), other);
}

TEST_F(RunParseTest, MissingCoverGivesAnEmptyPictureWithoutMessage) {
  VideoItem item = Video();
  item.pic = UnreachableOrigin() + "/cover/a.png";
  site.AddVideo(item);
  window.SetPicture(Control::CoverPicture, "old picture");
  ParseVideo();
  EXPECT_TRUE(window.Messages().empty());
  // One for the old picture set above and one for the empty picture of this parse. The display is
  // thus written to on failure, and no cover of an earlier item stays next to the new title.
  EXPECT_EQ(window.PictureCount(Control::CoverPicture), 2);
  EXPECT_EQ(window.Picture(Control::CoverPicture), "");
}

TEST_F(RunParseTest, LookupKindFollowsTheLastParse) {
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  site.AddEpisode(Episode());
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
  // Adding the same id again changes the page the site serves, so one video can go from forced to
  // normal and back. Every parse must set the path anew, as a download takes it from the state.
  site.AddVideo(Video(VideoPageShape::WithPlayInfo));
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Page);
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
  // The step before left Forced behind, so this shows that an episode resets what a video has set.
  ParseEpisode();
  EXPECT_EQ(state.lookupPath, LookupPath::Page);
}

}  // namespace
}  // namespace bv::test
