// `info --json` beside the item's ids and qualities: the part's subtitle tracks from
// the signed player answer (an episode's own aid and cid), the danmaku count where
// the answer gives one, the audio kinds and every quality's codecs. A subtitle list
// that cannot be had is a note in the object, never a failed item.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "fake_site_api.h"
#include "fake_site_extras.h"
#include "loopback_listener.h"
#include "test_text.h"

namespace bv::test {
namespace {

struct Track {
  std::string lan, lanDoc;
  bool ai;
  bool operator==(const Track&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Track& track) {
  return out << track.lan << '/' << track.lanDoc << (track.ai ? " (ai)" : "");
}

class InfoJsonTest : public CliTest {
 protected:
  InfoJsonTest() {
    // Human tracks around an AI one, as the answer lists them; Dolby and lossless
    // sound beside the three AAC kinds; 1080P in HEVC and AVC, 720P also in AV1.
    PlayAnswerShape shape;
    shape.qualities = StandardQualities();
    shape.video = VideoEntries();
    shape.video.push_back({64, "av01.0.04M.08", Url(kAvcPath), media.avcVideo.initialization});
    shape.audio = UnsortedAudio(Url(kAudioPath), media.audio.initialization);
    shape.dolby = {{30250, "ec-3", Url(kAudioPath), media.audio.initialization}};
    shape.flac = {{30251, "fLaC", Url(kAudioPath), media.audio.initialization}};
    AddVideo("1subs", kSubsCid, 6613, PlayInfoJson(shape),
             {{"zh-Hans", U8(u8"中文（简体）"), false, "[]"},
              {"ai-zh", U8(u8"中文（自动生成）"), true, "[]"},
              {"en-US", "English", false, "[]"}});

    FakePlayerItem visitor = AddVideo("1visitor", "7102", std::nullopt, DashPlayInfo(80),
                                      {{"zh-Hans", "zh", false, "[]"}});
    visitor.needLogin = true;
    extras.AddItem(visitor);
    FakePlayerItem risk = AddVideo("1risk", "7103", 0, DashPlayInfo(80), {});
    risk.playerRefusal = -352;
    extras.AddItem(risk);

    // The episode's ids differ from every video's: the request must carry its own.
    EpisodeItem episode = SeriesEpisode("7201", "35306865840", 80);
    episode.aid = "2251799813685246";
    site.AddEpisode(episode);
    FakePlayerItem episodePlayer;
    episodePlayer.aid = episode.aid;
    episodePlayer.cid = episode.cid;
    episodePlayer.subtitles = {{"ja", U8(u8"日本語"), false, "[]"}};
    extras.AddItem(episodePlayer);
  }

  // A video (aid from its cid) whose player answer lists `tracks`; returns the
  // player item as added, for a caller that changes and adds it again.
  FakePlayerItem AddVideo(const std::string& id, const std::string& cid,
                          std::optional<std::int64_t> danmaku, const std::string& playInfo,
                          const std::vector<FakeSubtitle>& tracks) {
    VideoItem video = SimpleVideo(id, id);
    video.cid = cid;
    video.aid = "9" + cid;
    video.danmakuCount = danmaku;
    video.playInfoByQuality = {{80, playInfo}};
    site.AddVideo(video);
    FakePlayerItem player;
    player.aid = video.aid;
    player.cid = video.cid;
    player.subtitles = tracks;
    extras.AddItem(player);
    return player;
  }

  nlohmann::json InfoOf(const std::string& item, const std::string& hint = {}) {
    const CliRun run = RunCli({"info", "--json", item});
    EXPECT_EQ(run.status, 0) << hint << run.err;
    const nlohmann::json object = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_TRUE(object.is_object()) << hint << run.out;
    return object;
  }

  static constexpr const char* kSubsCid = "7101";
  FakeSiteApi api{site};  // nav: the signing keys
  FakeSiteExtras extras{site};
};

std::vector<Track> TracksOf(const nlohmann::json& object) {
  std::vector<Track> tracks;
  for (const auto& track : object.value("subtitles", nlohmann::json::array()))
    tracks.push_back(
        {track.value("lan", ""), track.value("lan_doc", ""), track.value("ai", false)});
  return tracks;
}

TEST_F(InfoJsonTest, SubtitleTracksAndDanmakuCountOfEachKindOfItem) {
  struct Case {
    const char* name;
    std::string item;
    std::vector<Track> tracks;
    std::string note;  // what subtitles_note contains; empty: no note
    nlohmann::json danmaku;
  };
  const Case cases[] = {
      {.name = "human and AI tracks in the answer's order",
       .item = "BV1subs",
       .tracks = {{"zh-Hans", U8(u8"中文（简体）"), false},
                  {"ai-zh", U8(u8"中文（自动生成）"), true},
                  {"en-US", "English", false}},
       .note = "",
       .danmaku = 6613},
      {.name = "an episode asks with its own aid and cid",
       .item = "ep7201",
       .tracks = {{"ja", U8(u8"日本語"), false}},
       .note = "",
       .danmaku = nullptr},
      {.name = "without a login the list is empty, and said why",
       .item = "BV1visitor",
       .tracks = {},
       .note = "login",
       .danmaku = nullptr},
      {.name = "risk control on the player answer: an empty list, the item still told",
       .item = "BV1risk",
       .tracks = {},
       .note = "-352",
       .danmaku = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json object = InfoOf(c.item, c.name);
    ASSERT_TRUE(object.contains("subtitles")) << object.dump();
    EXPECT_TRUE(object["subtitles"].is_array());
    EXPECT_EQ(TracksOf(object), c.tracks);
    if (c.note.empty())
      EXPECT_FALSE(object.contains("subtitles_note")) << object.dump();
    else
      EXPECT_NE(object.value("subtitles_note", "").find(c.note), std::string::npos)
          << object.dump();
    ASSERT_TRUE(object.contains("danmaku_count"));
    EXPECT_EQ(object["danmaku_count"], c.danmaku);
    // No short-lived body address leaves the program.
    EXPECT_EQ(object.dump().find("auth_key"), std::string::npos);
  }
  // Each asked the signed endpoint once; the old unsigned twin never.
  const auto player = site.RequestsTo("/x/player/wbi/v2");
  EXPECT_EQ(player.size(), std::size(cases));
  for (const RecordedRequest& request : player)
    EXPECT_NE(request.target.find("w_rid="), std::string::npos) << request.target;
  EXPECT_TRUE(site.RequestsTo("/x/player/v2").empty());
}

TEST_F(InfoJsonTest, TrackIdsStayExactAndTheRestOfTheItemIsThere) {
  const nlohmann::json object = InfoOf("BV1subs");
  ASSERT_EQ(object["subtitles"].size(), 3u);
  // 19 digits: past what a double holds, written in full.
  EXPECT_EQ(object["subtitles"][0]["id"].get<std::uint64_t>(), 1234567890123456789u);
  EXPECT_EQ(object["subtitles"][2]["id"].get<std::uint64_t>(), 1234567890123456791u);

  std::vector<int> aac;
  for (const auto& stream : object["audio"]["aac"]) aac.push_back(stream["id"]);
  EXPECT_EQ(aac, (std::vector<int>{30232, 30280, 30216}));
  EXPECT_EQ(object["audio"]["dolby"]["codecs"], "ec-3");
  EXPECT_EQ(object["audio"]["flac"]["codecs"], "fLaC");
  std::vector<std::pair<int, std::vector<std::string>>> codecs;
  for (const auto& quality : object["qualities"])
    codecs.emplace_back(quality["number"], quality["codecs"].get<std::vector<std::string>>());
  EXPECT_EQ(codecs, (std::vector<std::pair<int, std::vector<std::string>>>{{80, {"hevc", "avc"}},
                                                                           {64, {"avc", "av1"}}}));
}

// A signature the endpoint does not accept (the keys changed under the program)
// is refused like any other: the list is empty with the reason, the item is told.
TEST_F(InfoJsonTest, ARefusedSignatureIsANoteNotAFailure) {
  api.SetKeys("00000000000000000000000000000000", "11111111111111111111111111111111");
  const nlohmann::json object = InfoOf("BV1subs");
  EXPECT_EQ(object["title"], "1subs");
  EXPECT_TRUE(object["subtitles"].empty());
  EXPECT_NE(object.value("subtitles_note", "").find("-403"), std::string::npos) << object.dump();
}

// A site that cannot be reached fails the item with the lookup's own message; the
// details name what went wrong with the connection.
TEST_F(InfoJsonTest, AnUnreachableSiteNamesTheCauseBesideTheMessage) {
  const LoopbackListener listener = ListenOnLoopback(1, "closed port");
  close(listener.fd);  // nothing listens there any more
  const std::string closed = "http://127.0.0.1:" + std::to_string(listener.port);
  SetVariable("BVSAVE_SITE_ORIGIN", closed);
  SetVariable("BVSAVE_API_ORIGIN", closed);

  const CliRun json = RunCli({"info", "--json", "BV1subs"});
  const nlohmann::json object = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(object.is_object()) << json.out << json.err;
  EXPECT_FALSE(object.value("error", "").empty()) << json.out;
  EXPECT_EQ(object.value("cause", "").rfind("connect: ", 0), 0u) << json.out;

  const CliRun text = RunCli({"info", "BV1subs"});
  EXPECT_NE(text.out.find("  cause: connect: "), std::string::npos) << text.out;
}

// The text form tells what it always told, and asks nothing more of the site.
TEST_F(InfoJsonTest, TextInfoAsksNoSubtitleList) {
  const CliRun run = RunCli({"info", "BV1subs"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("subtitle"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("danmaku"), std::string::npos) << run.out;
  EXPECT_TRUE(site.RequestsTo("/x/player/wbi/v2").empty());
}

}  // namespace
}  // namespace bv::test
