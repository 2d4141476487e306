/*
 * Reads a player answer into subtitle tracks and chapters, then picks the tracks to save and names
 * their files. ReadPlayerAnswer returns both lists with the login flag, or an error whose kind
 * follows from the site's code. ChooseSubtitleFiles takes tracks and a choice, and returns files
 * with suffixes fit for a file name. The choosing tests work on tracks written out by hand, so
 * they do not depend on the reader.
 */
#include "extras/subtitle_tracks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bv {
namespace {

// A signed player answer as the site sends it to a logged-in visitor.
const char* const kAnswer = R"({"code":0,"message":"0","ttl":1,"data":{"aid":123456,
  "bvid":"BV1xx411c7XX","cid":654321,"need_login_subtitle":false,"last_play_time":0,
  "subtitle":{"allow_submit":true,"lan":"zh-CN","lan_doc":"中文（中国）","subtitles":[
    {"id":1234567890123456789,"id_str":"1234567890123456789","lan":"zh-Hans",
     "lan_doc":"中文（简体）","is_lock":true,"type":0,"ai_type":0,"ai_status":0,
     "subtitle_url":"//aisubtitle.hdslb.com/bfs/subtitle/0a1b.json?auth_key=1725003260-r-0-m"},
    {"id":1234567890123456790,"id_str":"1234567890123456790","lan":"ai-zh",
     "lan_doc":"中文（自动生成）","type":1,"ai_type":0,"ai_status":2,
     "subtitle_url":"//aisubtitle.hdslb.com/bfs/ai_subtitle/prod/1?auth_key=k"},
    {"id":1234567890123456791,"lan":"en-US","lan_doc":"English","type":0,
     "subtitle_url":"http://i0.hdslb.com/bfs/subtitle/2c3d.json"}]},
  "view_points":[
    {"type":2,"from":0,"to":42,"content":"开头","imgUrl":"","logoUrl":""},
    {"type":2,"from":42,"to":95.5,"content":"正文 = 1; #2","imgUrl":"","logoUrl":""}]}})";

TEST(SubtitleTracksTest, TheAnswerGivesTracksAndChapters) {
  const Result<PlayerExtras> extras = ReadPlayerAnswer(kAnswer);
  ASSERT_TRUE(extras.has_value()) << extras.error().message;
  ASSERT_EQ(extras->tracks.size(), 3u);
  const SubtitleTrack& human = extras->tracks[0];
  EXPECT_EQ(human.id, "1234567890123456789");
  EXPECT_EQ(human.language, "zh-Hans");
  EXPECT_EQ(human.languageName, "中文（简体）");
  EXPECT_EQ(human.origin, SubtitleOrigin::Human);
  // The body gives this address without a scheme, and https: is put in front. The query with its
  // auth_key must come through unchanged.
  EXPECT_EQ(human.address,
            "https://aisubtitle.hdslb.com/bfs/subtitle/0a1b.json?auth_key=1725003260-r-0-m");
  EXPECT_EQ(extras->tracks[1].id, "1234567890123456790");
  // This track has both marks of an AI track, type 1 and a code starting with "ai-". The next test
  // shows that either one is enough.
  EXPECT_EQ(extras->tracks[1].origin, SubtitleOrigin::Ai);
  // Without its text twin the number itself, exactly: a double would give …6800.
  EXPECT_EQ(extras->tracks[2].id, "1234567890123456791");
  EXPECT_EQ(extras->tracks[2].address, "https://i0.hdslb.com/bfs/subtitle/2c3d.json");
  EXPECT_FALSE(extras->needLoginForSubtitles);

  ASSERT_EQ(extras->chapters.size(), 2u);
  EXPECT_EQ(extras->chapters[0].startMs, 0);
  // Chapter times come in seconds and are kept in milliseconds: 42 becomes 42,000 and 95.5 becomes
  // 95,500.
  EXPECT_EQ(extras->chapters[0].endMs, 42'000);
  EXPECT_EQ(extras->chapters[0].title, "开头");
  EXPECT_EQ(extras->chapters[1].endMs, 95'500);
  EXPECT_EQ(extras->chapters[1].title, "正文 = 1; #2");
}

TEST(SubtitleTracksTest, TrackFieldsInTheirOtherForms) {
  // The raw string needs its json delimiter because alert(1) is followed by a quote, and that pair
  // would end a plain raw string.
  const Result<PlayerExtras> extras = ReadPlayerAnswer(R"json({"code":0,"data":{
    "need_login_subtitle":true,"subtitle":{"subtitles":[
      {"id":18446744073709551615,"lan":"ai-en","type":0,"subtitle_url":"https://x.hdslb.com/a"},
      {"id_str":"","id":7,"lan":"ja","subtitle_url":"file:///etc/passwd"},
      {"lan":"ko","subtitle_url":""},
      "not a track",
      {"id_str":"9","lan":"fr","type":1,"subtitle_url":"javascript:alert(1)"}]},
    "view_points":[{"from":"12.5","content":"no end"},{"to":3,"content":"no start"}]}})json");
  ASSERT_TRUE(extras.has_value()) << extras.error().message;
  // Five entries give four tracks: the bare string is skipped, while tracks with no id or an
  // unusable address stay in the list.
  ASSERT_EQ(extras->tracks.size(), 4u);
  // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly.
  EXPECT_EQ(extras->tracks[0].id, "18446744073709551615");
  EXPECT_EQ(extras->tracks[0].origin, SubtitleOrigin::Ai);  // by its "ai-" code
  EXPECT_EQ(extras->tracks[0].address, "https://x.hdslb.com/a");
  // An empty id_str counts as missing, so the number 7 is used in its place.
  EXPECT_EQ(extras->tracks[1].id, "7");
  EXPECT_EQ(extras->tracks[1].address, "");  // only web addresses are ever fetched
  EXPECT_EQ(extras->tracks[2].id, "");
  EXPECT_EQ(extras->tracks[3].origin, SubtitleOrigin::Ai);  // by its type
  EXPECT_EQ(extras->tracks[3].address, "");
  EXPECT_TRUE(extras->needLoginForSubtitles);
  ASSERT_EQ(extras->chapters.size(), 1u);
  EXPECT_EQ(extras->chapters[0].startMs, 12'500);
  // A chapter without an end gets its start as the end, so "12.5" gives 12,500 twice. The entry
  // without a start is left out.
  EXPECT_EQ(extras->chapters[0].endMs, 12'500);
}

// Being logged out is a success with empty lists, not a failure; needLoginForSubtitles is what
// tells the caller why they are empty.
TEST(SubtitleTracksTest, ALoggedOutAnswerHasNoTracksAndSaysWhy) {
  const Result<PlayerExtras> extras = ReadPlayerAnswer(
      R"({"code":0,"message":"0","ttl":1,"data":{"need_login_subtitle":true,
          "subtitle":{"allow_submit":false,"lan":"","lan_doc":"","subtitles":[]},"view_points":[]}})");
  ASSERT_TRUE(extras.has_value());
  EXPECT_TRUE(extras->tracks.empty());
  EXPECT_TRUE(extras->chapters.empty());
  EXPECT_TRUE(extras->needLoginForSubtitles);
}

TEST(SubtitleTracksTest, RefusalsAndOddEnvelopesFailWithTheirKind) {
  struct Case {
    const char* body;
    FailureKind kind;
  };
  // Several codes can share a kind: -412, -352 and -799 are all RiskControl. Code 0 alone is not
  // enough, since without an object under "data" the answer is a Site failure, and so is one with
  // data but no code.
  const Case cases[] = {
      {R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})", FailureKind::RiskControl},
      {R"({"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}})",
       FailureKind::RiskControl},
      {R"({"code":-799,"message":"请求过于频繁，请稍后再试"})", FailureKind::RiskControl},
      {R"({"code":-101,"message":"账号未登录","ttl":1})", FailureKind::Login},
      {R"({"code":-10403,"message":"抱歉您所在地区不可观看！"})", FailureKind::RegionOrPayment},
      {R"({"code":-404,"message":"啥都木有","ttl":1})", FailureKind::NotFound},
      {R"({"code":62002,"message":"稿件不可见","ttl":1})", FailureKind::Removed},
      {R"({"code":-400,"message":"请求错误","ttl":1})", FailureKind::Site},
      {R"({"code":0,"message":"0","ttl":1,"data":null})", FailureKind::Site},
      {R"({"code":0,"message":"0","ttl":1})", FailureKind::Site},
      {R"({"message":"0","data":{}})", FailureKind::Site},
      {R"([1,2])", FailureKind::Site},
      {"", FailureKind::Site},
      {"<!DOCTYPE html><html><head><title>验证码_哔哩哔哩</title>", FailureKind::RiskControl},
  };
  for (const Case& c : cases) {
    const Result<PlayerExtras> extras = ReadPlayerAnswer(c.body);
    ASSERT_FALSE(extras.has_value()) << c.body;
    EXPECT_EQ(extras.error().kind, c.kind) << c.body << ": " << extras.error().message;
  }
  // The message is the site's text followed by the code. This reads the first row by position, so
  // -412 must stay at the top.
  EXPECT_EQ(ReadPlayerAnswer(cases[0].body).error().message, "请求被拦截 (code -412)");
  // The code may come as text; success is code 0 however it is written.
  EXPECT_TRUE(ReadPlayerAnswer(R"({"code":"0","message":"OK","data":{}})").has_value());
}

// AI and human tracks are mixed so that regrouping shows in the result. Track 5 has no address and
// is therefore missing from the expected lists, even where "zh" matches its code.
std::vector<SubtitleTrack> Tracks() {
  return {
      {"1", "ai-zh", "中文（自动生成）", SubtitleOrigin::Ai, "https://a/1"},
      {"2", "zh-Hans", "中文（简体）", SubtitleOrigin::Human, "https://a/2"},
      {"3", "en-US", "English", SubtitleOrigin::Human, "https://a/3"},
      {"4", "ai-en", "English (auto)", SubtitleOrigin::Ai, "https://a/4"},
      {"5", "zh-CN", "中文", SubtitleOrigin::Human, ""},
      {"6", "zh-Hant", "中文（繁體）", SubtitleOrigin::Human, "https://a/6"},
  };
}

// Gives one line such as "2:zh-Hans 3:en-US", so a failed comparison shows choice, order and
// suffixes together.
std::string Written(const std::vector<SubtitleFile>& files) {
  std::string ids;
  for (const SubtitleFile& f : files) ids += (ids.empty() ? "" : " ") + f.track.id + ":" + f.suffix;
  return ids;
}

TEST(SubtitleTracksTest, ChoiceTable) {
  struct Case {
    const char* name;
    // The first member lets AI tracks in, and the second lists language codes; an empty list sets
    // no limit on language.
    SubtitleChoice choice;
    const char* files;
  };
  // Codes are compared without regard to case. "zh" takes zh-Hans and zh-Hant, and ai-zh as well
  // when AI tracks are let in. "z" and "en-U" match nothing, because the code goes on with a
  // letter there.
  const Case cases[] = {
      {.name = "human tracks only, in answer order",
       .choice = {},
       .files = "2:zh-Hans 3:en-US 6:zh-Hant"},
      {.name = "AI tracks after the human ones when asked",
       .choice = {true, {}},
       .files = "2:zh-Hans 3:en-US 6:zh-Hant 1:ai-zh 4:ai-en"},
      {.name = "a language prefix takes its variants",
       .choice = {false, {"zh"}},
       .files = "2:zh-Hans 6:zh-Hant"},
      {.name = "and the AI track of that language",
       .choice = {true, {"ZH"}},
       .files = "2:zh-Hans 6:zh-Hant 1:ai-zh"},
      {.name = "an exact code", .choice = {true, {"en-us", "ai-zh"}}, .files = "3:en-US 1:ai-zh"},
      {.name = "a prefix must end at a dash", .choice = {true, {"z", "en-U"}}, .files = ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written(ChooseSubtitleFiles(Tracks(), c.choice)), c.files) << c.name;
}

TEST(SubtitleTracksTest, SuffixesCanNeverMakeAPath) {
  const std::vector<SubtitleTrack> tracks = {
      {"1", "../../etc/x", "", SubtitleOrigin::Human, "https://a/1"},
      {"2", "", "", SubtitleOrigin::Human, "https://a/2"},
      {"3", "zh-Hans", "", SubtitleOrigin::Human, "https://a/3"},
      {"4", "ZH-hans", "", SubtitleOrigin::Human, "https://a/4"},
      {"5", "中文", "", SubtitleOrigin::Human, "https://a/5"},
      {"6", std::string(100, 'a'), "", SubtitleOrigin::Human, "https://a/6"},
      {"7", "a\nb\\c:d", "", SubtitleOrigin::Human, "https://a/7"},
  };
  // Each unfit byte becomes one underscore: "../../" gives six, and 中文 also gives six because each
  // character takes three bytes in UTF-8. ZH-hans differs from zh-Hans only in case, which is the
  // same file name on some systems, so it gets -2. A code of 100 letters is cut to 32.
  EXPECT_EQ(Written(ChooseSubtitleFiles(tracks, {})),
            "1:______etc_x 2:und 3:zh-Hans 4:ZH-hans-2 5:______ 6:" + std::string(32, 'a') +
                " 7:a_b_c_d");
  EXPECT_EQ(SafeFileSuffix("."), "_");
  EXPECT_EQ(SafeFileSuffix(""), "und");
}

}  // namespace
}  // namespace bv
