// The parse action (解析) on episodes, with no kind chosen, and on the quality list:
// which entry is selected, and a list past its bound.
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
