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
#include "play_info.h"
#include "test_images.h"
#include "test_text.h"

namespace bv::test {
namespace {

using Kind = FakeWindow::EventKind;

const std::string kSessdata = "9c1e3f5a%2C1735689600%2C4b7d2*71";
const std::string kVideoId = "1xK4y1s7Ab";
const std::string kEpisodeId = "327107";

class RunParseTest : public ::testing::Test {
 protected:
  RunParseTest() {
    state.settings.siteOrigin = site.origin();
    state.settings.apiOrigin = site.origin();
    state.settings.sessionCookie = kSessdata;
    site.AddFile("/cover/a.png", cover, "image/png");
  }

  // A DASH answer lists a stream for every quality the account may watch, whatever
  // quality it was asked for.
  std::string PlayInfo(int quality, std::vector<Quality> qualities = StandardQualities()) {
    PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = std::move(qualities);
    for (const Quality& offered : playShape.qualities)
      playShape.video.push_back({offered.number, "avc1.640032", site.origin() + "/v/video.m4s"});
    if (playShape.video.empty())
      playShape.video = {{quality, "avc1.640032", site.origin() + "/v/video.m4s"}};
    playShape.audio = {{30280, "mp4a.40.2", site.origin() + "/v/audio.m4s"}};
    return PlayInfoJson(playShape);
  }

  VideoItem Video(VideoPageShape shape = VideoPageShape::WithPlayInfo) {
    VideoItem item;
    item.id = kVideoId;
    item.cid = "279786";
    item.title = U8(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇");
    item.desc = U8(u8"UP主：测试\n转载请注明出处 https://t.cn/A6x");
    item.pic = site.origin() + "/cover/a.png";
    item.shape = shape;
    item.playInfoByQuality = {{80, PlayInfo(80)}, {16, PlayInfo(16)}};
    item.pageQuality = 80;
    return item;
  }

  EpisodeItem Episode(EpisodePageShape shape = EpisodePageShape::Standard) {
    EpisodeItem item;
    item.epId = kEpisodeId;
    item.cid = "183629543";
    item.bvid = "BV1Xa411c7Fz";
    item.titleFormat = U8(u8"第1话");
    item.longTitle = U8(u8"初遇/重逢: 🌸 樱花树下");
    item.seriesTitle = U8(u8"某科学的超电磁炮T");
    // The video page's missing-item notice means nothing on an episode page.
    item.evaluate = U8(u8"学园都市的故事。啊叻？视频不见了？");
    item.cover = "//127.0.0.1:" + std::to_string(tls.port()) + "/cover/ep.png";
    item.shape = shape;
    item.playInfoByQuality = {{80, PlayInfo(80)}};
    return item;
  }

  void Parse(int kind, const Text& id) {
    window.SelectIndex(Control::KindCombo, kind);
    window.SetText(Control::IdEdit, id);
    window.ClearEvents();
    site.ClearRequests();
    MainActions(window, state).RunParse();
  }
  void ParseVideo(const Text& id = kVideoId) { Parse(1, id); }
  void ParseEpisode(const Text& id = kEpisodeId) { Parse(0, id); }

  // A previous item on display, to see that a failed lookup leaves it alone.
  void ShowPreviousItem() {
    window.SetText(Control::TitleLabel, "old title");
    window.SetText(Control::DescriptionLabel, "old desc");
    window.SetText(Control::EpisodeLabel, "old line");
    window.SetPicture(Control::CoverPicture, "old picture");
    window.AddItem(Control::QualityCombo, "old quality");
    window.SelectIndex(Control::QualityCombo, 0);
  }

  void ExpectPreviousItemShown() {
    EXPECT_EQ(window.GetText(Control::TitleLabel), "old title");
    EXPECT_EQ(window.GetText(Control::DescriptionLabel), "old desc");
    EXPECT_EQ(window.GetText(Control::EpisodeLabel), "old line");
    EXPECT_EQ(window.Picture(Control::CoverPicture), "old picture");
    EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
    EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), -1);
  }

  std::vector<Text> Descriptions() const {
    std::vector<Text> texts;
    for (const auto& quality : StandardQualities())
      texts.push_back(Utf8ToAnsi(quality.description));
    return texts;
  }

  std::string PageCookie() const { return "CURRENT_FNVAL=16;SESSDATA=" + kSessdata + ";"; }

  FakeSite site;
  ConnectionRecorder tls;
  FakeWindow window;
  SharedState state;
  std::string cover = MakePng(3, 4, 200, 30, 90);
};

TEST_F(RunParseTest, VideoWithPlayInfoShowsTheItemAndItsQualities) {
  site.AddVideo(Video());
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
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/video/BV" + kVideoId);
  EXPECT_EQ(requests[0].cookie, PageCookie());
  EXPECT_EQ(requests[1].target, "/cover/a.png");
  EXPECT_EQ(requests[1].cookie, std::nullopt);
}

TEST_F(RunParseTest, VideoIdIsRequestedExactlyAsTyped) {
  // A "BV" prefix is read as the site's own id form (see the input table suite).
  for (const Text id : {"1XK4Y1S7AB", "1xK4y1s7Ab%20", "1xK4y1s7Ab?x=1"}) {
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
    state.settings.siteOrigin = c.unreachable ? UnreachableOrigin() : site.origin();
    state.lookupPath = LookupPath::Forced;
    ShowPreviousItem();
    ParseVideo();
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].text, Texts().videoUnparsable);
    EXPECT_EQ(window.Messages()[0].buttons, MessageButtons::Ok);
    ExpectPreviousItemShown();
    EXPECT_EQ(state.lookupPath, LookupPath::Page);
    EXPECT_TRUE(site.RequestsTo("/x/player/playurl").empty());
  }
}

TEST_F(RunParseTest, VideoWithoutPlayInfoTakesTheForcedPath) {
  VideoItem item = Video(VideoPageShape::WithoutPlayInfo);
  item.setCookies = {"buvid3=7F2C61A0-infoc; path=/; domain=127.0.0.1",
                     "b_nut=1700000000; path=/; expires=Sun, 01 Jan 2034 00:00:00 GMT"};
  site.AddVideo(item);
  ParseVideo();

  EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().forcedParseNotice});
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
  EXPECT_EQ(window.GetText(Control::EpisodeLabel), "");
  EXPECT_EQ(window.Picture(Control::CoverPicture), cover);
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
  for (auto e = events.begin(); e != notice; ++e) {
    EXPECT_NE(e->kind, Kind::SetText);
    EXPECT_NE(e->kind, Kind::SetPicture);
    EXPECT_NE(e->kind, Kind::AddItem);
  }
  EXPECT_TRUE(std::any_of(notice, events.end(), [](const auto& e) {
    return e.kind == Kind::SetText && e.control == Control::TitleLabel;
  }));
}

TEST_F(RunParseTest, ForcedPathAsksTheSiteNothingMoreWhileItsNoticeIsOpen) {
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  std::vector<std::string> askedWhileOpen;
  window.SetMessageHook([&](const Text&, MessageButtons) {
    // The box is open for as long as the hook runs: a lookup that went on meanwhile
    // would have asked for the cover and the play information by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& request : site.Requests()) askedWhileOpen.push_back(request.target);
  });
  ParseVideo();
  EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().forcedParseNotice});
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
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"【4K】原神/星穹铁道: 第1集 🎮 开篇"));
  EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), -1);
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
}

TEST_F(RunParseTest, EmptyQualityListLeavesNothingSelected) {
  VideoItem item = Video();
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
  EXPECT_EQ(window.PictureCount(Control::CoverPicture), 2);
  EXPECT_EQ(window.Picture(Control::CoverPicture), "");
}

TEST_F(RunParseTest, LookupKindFollowsTheLastParse) {
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  site.AddEpisode(Episode());
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
  site.AddVideo(Video(VideoPageShape::WithPlayInfo));
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Page);
  site.AddVideo(Video(VideoPageShape::WithoutPlayInfo));
  ParseVideo();
  EXPECT_EQ(state.lookupPath, LookupPath::Forced);
  ParseEpisode();
  EXPECT_EQ(state.lookupPath, LookupPath::Page);
}

TEST_F(RunParseTest, EpisodeShowsLineSeriesAndQualities) {
  site.AddEpisode(Episode());
  state.lookupPath = LookupPath::Forced;
  ParseEpisode();

  EXPECT_TRUE(window.Messages().empty());
  EXPECT_EQ(window.GetText(Control::EpisodeLabel), Ansi(u8"第1话：初遇/重逢: 🌸 樱花树下"));
  EXPECT_EQ(window.GetText(Control::TitleLabel), Ansi(u8"某科学的超电磁炮T"));
  EXPECT_EQ(window.GetText(Control::DescriptionLabel),
            Ansi(u8"学园都市的故事。啊叻？视频不见了？"));
  EXPECT_EQ(window.Items(Control::QualityCombo), Descriptions());
  EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), 0);
  EXPECT_EQ(state.lookupPath, LookupPath::Page);

  const auto requests = site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/bangumi/play/ep" + kEpisodeId);
  EXPECT_EQ(requests[0].cookie, PageCookie());
}

// The site gives the series cover without a scheme, and the lookup puts "https:" in
// front. A test cannot serve https with a certificate the client trusts, so it
// checks that a TLS connection reached the cover's host and port, and that the
// failed fetch leaves an empty picture.
TEST_F(RunParseTest, EpisodeCoverIsFetchedOverHttps) {
  site.AddEpisode(Episode());
  window.SetPicture(Control::CoverPicture, "old picture");
  ParseEpisode();
  const auto connections = tls.Connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_TRUE(IsTlsHandshake(connections[0]));
  EXPECT_EQ(window.PictureCount(Control::CoverPicture), 2);
  EXPECT_EQ(window.Picture(Control::CoverPicture), "");
}

TEST_F(RunParseTest, EpisodeWithEmptyLongTitle) {
  EpisodeItem item = Episode();
  item.longTitle.clear();
  site.AddEpisode(item);
  ParseEpisode();
  EXPECT_EQ(window.GetText(Control::EpisodeLabel), Ansi(u8"第1话："));
}

TEST_F(RunParseTest, EpisodeIdIsRequestedExactlyAsTyped) {
  ParseEpisode("0327107x");
  ASSERT_FALSE(site.Requests().empty());
  EXPECT_EQ(site.Requests()[0].target, "/bangumi/play/ep0327107x");
}

TEST_F(RunParseTest, EpisodePagesOfAnotherShapeFail) {
  for (const auto shape :
       {EpisodePageShape::WithoutPlayInfo, EpisodePageShape::StateOnly, EpisodePageShape::Error}) {
    SCOPED_TRACE(static_cast<int>(shape));
    site.AddEpisode(Episode(shape));
    ShowPreviousItem();
    ParseEpisode();
    EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().parseFailed});
    ExpectPreviousItemShown();
    EXPECT_TRUE(tls.Connections().empty());
  }
}

TEST_F(RunParseTest, NoKindSelectedOnlyEmptiesTheQualityList) {
  site.AddVideo(Video());
  state.lookupPath = LookupPath::Forced;
  ShowPreviousItem();
  Parse(-1, kVideoId);
  EXPECT_TRUE(window.Messages().empty());
  EXPECT_TRUE(site.Requests().empty());
  ExpectPreviousItemShown();
  EXPECT_EQ(state.lookupPath, LookupPath::Page);
}

// The list, its texts and its order stay; the selection goes to the first entry
// the answer holds a stream for when the first has none (4K for a visitor).
TEST_F(RunParseTest, TheFirstQualityWithAStreamIsSelected) {
  struct Case {
    const char* name;
    std::vector<Quality> qualities;
    std::vector<int> streams;  // DASH video ids; empty with `single` for a single file
    bool single;
    VideoPageShape shape;
    int selected;
  };
  const Case cases[] = {
      {.name = "the first has a stream",
       .qualities = StandardQualities(),
       .streams = {80, 64},
       .single = false,
       .shape = VideoPageShape::WithPlayInfo,
       .selected = 0},
      {.name = "4K and 1080P60 without",
       .qualities = VisitorQualities(),
       .streams = {80, 80, 64},
       .single = false,
       .shape = VideoPageShape::WithPlayInfo,
       .selected = 2},
      {.name = "forced path, 4K without",
       .qualities = VisitorQualities(),
       .streams = {116, 80},
       .single = false,
       .shape = VideoPageShape::WithoutPlayInfo,
       .selected = 1},
      {.name = "none has a stream",
       .qualities = StandardQualities(),
       .streams = {},
       .single = false,
       .shape = VideoPageShape::WithPlayInfo,
       .selected = 0},
      {.name = "a single file delivers each",
       .qualities = VisitorQualities(),
       .streams = {},
       .single = true,
       .shape = VideoPageShape::WithPlayInfo,
       .selected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayAnswerShape shape;
    shape.qualities = c.qualities;
    for (const int id : c.streams)
      shape.video.push_back({id, "avc1.640032", site.origin() + "/v/video.m4s"});
    if (c.single) shape.durlUrls = {site.origin() + "/v/single.flv"};
    VideoItem item = Video(c.shape);
    item.playInfoByQuality = {{16, PlayInfoJson(shape)}, {80, PlayInfoJson(shape)}};
    site.AddVideo(item);
    ParseVideo();
    std::vector<Text> descriptions;
    for (const Quality& quality : c.qualities)
      descriptions.push_back(Utf8ToAnsi(quality.description));
    EXPECT_EQ(window.Items(Control::QualityCombo), descriptions);
    EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), c.selected);
  }
}

TEST_F(RunParseTest, OutsideLengthIsNoQualityList) {
  // Taken for a count, this would fill the list for minutes with a frozen window.
  auto playInfo = nlohmann::json::parse(PlayInfo(80));
  playInfo["data"]["accept_description"] = {{"length", 2147483647}};
  VideoItem item = Video();
  item.playInfoByQuality = {{80, playInfo.dump()}};
  site.AddVideo(item);
  const auto begun = std::chrono::steady_clock::now();
  ParseVideo();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
  EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
}

}  // namespace
}  // namespace bv::test
