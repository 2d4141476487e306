/*
 * Gives each test its own window, site and shared state, builds sample items and runs parses.
 * Video and Episode just return an item: a test may change it and must hand it to the site itself
 * before parsing. Parse then fills in the controls, clears the logs and runs the action, so events
 * and requests read afterwards come from that run. The settings and the last lookup path stay in
 * `state` from one parse to the next within a test.
 */
#pragma once
// The parse action (解析) against a FakeWindow and the fake site: the fixture of its
// suites, with a video and an episode in the shapes the site serves.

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

using Kind = FakeWindow::EventKind;

inline const std::string kSessdata = "9c1e3f5a%2C1735689600%2C4b7d2*71";
inline const std::string kVideoId = "1xK4y1s7Ab";
inline const std::string kEpisodeId = "327107";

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
    // With an empty quality list the answer still carries one stream, so it is a complete answer
    // that merely offers no choice.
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
    // The page embeds the entry for 80, named by `pageQuality`; the entry for 16 is what the play
    // address endpoint gives on the forced path, which asks with qn=16.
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
    // Without a scheme the address is left to be completed by the lookup, and the port is that of
    // the connection recorder, not of the site. The cover is therefore not among the site's
    // requests.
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
    // Call it before the parse, and pair it with ExpectPreviousItemShown, which looks for these
    // same texts.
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
    // The quality list is the exception: a parse empties it even when the lookup then fails, so
    // that no download can start from the old item's qualities.
    EXPECT_TRUE(window.Items(Control::QualityCombo).empty());
    EXPECT_EQ(window.SelectedIndex(Control::QualityCombo), -1);
  }

  std::vector<Text> Descriptions() const {
    std::vector<Text> texts;
    // The window holds its texts in the ANSI code page, so the UTF-8 descriptions are converted
    // before they are compared.
    for (const auto& quality : StandardQualities())
      texts.push_back(Utf8ToAnsi(quality.description));
    return texts;
  }

  // The cookie of a page request, ending in a semicolon. The play address request of the forced
  // path carries the same text without that last semicolon.
  std::string PageCookie() const { return "CURRENT_FNVAL=16;SESSDATA=" + kSessdata + ";"; }

  FakeSite site;
  ConnectionRecorder tls;
  FakeWindow window;
  SharedState state;
  std::string cover = MakePng(3, 4, 200, 30, 90);
};

}  // namespace bv::test
