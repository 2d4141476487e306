// The streams a job takes from the answers the site really gives: codecs in no set
// order within a quality, audio in no order at all, and qualities listed that have
// no stream.
#include "site/stream_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bv {
namespace {

// Pastes the values into the JSON without escaping, so codecs must hold no quote or backslash. The
// id and codecs both go into baseUrl: id 80 with "avc1.640032" ends it in "80-avc1.640032", which
// keeps two codecs of one quality apart.
std::string Video(int id, const char* codecs, int codecid) {
  return R"({"id":)" + std::to_string(id) + R"(,"baseUrl":"https://v.example/)" +
         std::to_string(id) + "-" + codecs + R"(","codecs":")" + codecs + R"(","codecid":)" +
         std::to_string(codecid) + "}";
}
// The default codecs string makes an AAC entry. A case passes another string, such as "ec-3", to
// get an entry of a different kind under an otherwise ordinary id and bandwidth.
std::string Audio(int id, int bandwidth, const char* codecs = "mp4a.40.2") {
  return R"({"id":)" + std::to_string(id) + R"(,"baseUrl":"https://a.example/)" +
         std::to_string(id) + R"(","bandwidth":)" + std::to_string(bandwidth) +
         R"(,"codecs":")" + codecs + R"("})";
}
// The size is above 1 only once something follows the opening bracket, so the first item gets no
// comma. An empty list gives "[]", which is still valid JSON for the cases without audio.
std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}
// Sends the entries through ReadPlayAnswer, so the tests choose from what the parser yields and
// not from hand-built structs. A refused body is recorded as a failure and an empty PlayAnswer is
// returned, because the missing value must not be dereferenced.
PlayAnswer Answer(const std::vector<std::string>& video, const std::vector<std::string>& audio) {
  // The accepted qualities stay the same whatever video holds. That is how a case can ask for 120,
  // which is listed here, while no entry has that id.
  const std::string body = R"({"code":0,"message":"0","ttl":1,"data":{"accept_quality":[120,80,64,32,16],
    "accept_description":["4K","1080P","720P","480P","360P"],"dash":{"video":)" +
                           Join(video) + R"(,"audio":)" + Join(audio) + "}}}";
  Result<PlayAnswer> answer = ReadPlayAnswer(body);
  EXPECT_TRUE(answer) << answer.error().message;
  return answer ? *answer : PlayAnswer{};
}

// Each name gives the codec and then the quality, so av180 is AV1 at 80. Cases reuse these strings
// in different orders, and the expected index is therefore a position in the case's own list.
const std::string avc80 = Video(80, "avc1.640032", 7), hevc80 = Video(80, "hev1.1.6.L150.90", 12),
                  av180 = Video(80, "av01.0.08M.08.0.110.01.01.01.0", 13),
                  avc64 = Video(64, "avc1.64001F", 7), hevc64 = Video(64, "hev1.1.6.L120.90", 12),
                  avc16 = Video(16, "avc1.64001E", 7), hevc16 = Video(16, "hev1.1.6.L120.90", 12);

TEST(StreamChoiceTest, VideoAudioAndNoticeOverRealShapes) {
  struct Case {
    // Printed with each failed check, since one loop runs all the cases and the line number alone
    // would not tell them apart.
    const char* shape;
    std::vector<std::string> video;
    std::vector<std::string> audio;
    // Passed on as text. The empty string stands for a selection that names no quality and must
    // end in the fallback.
    const char* quality;
    CodecOrder order;
    // Position in video as the case lists it, counted from 0 and not sorted by quality or codec.
    std::optional<std::size_t> video_entry;
    bool fellBack;
    // Empty exactly where the case lists no audio.
    std::optional<std::size_t> audio_entry;
  };
  // Two traces show the rules. Asking for 120 among AVC 80, HEVC 80 and AVC 64 finds nothing, so
  // entry 0's quality, 80, is used; HEVC first then gives entry 1 with fellBack set. With AV1 80
  // and AVC 64 the quality is again 80, neither codec pass matches there, and entry 0 itself is
  // taken instead of dropping to 64. For audio, id 30216 at 64000 beats the unlabelled 30300 and
  // 30301 despite their 900000 and 950000.
  const Case cases[] = {
      {.shape = "AVC listed first at 80",
       .video = {avc80, hevc80, avc64},
       .audio = {Audio(30232, 132000), Audio(30280, 192000), Audio(30216, 64000)},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 1,
       .fellBack = false,
       .audio_entry = 1},
      {.shape = "HEVC listed first at 80",
       .video = {hevc80, avc80, av180, avc64},
       .audio = {Audio(30280, 320000), Audio(30216, 64000), Audio(30232, 132000)},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 0,
       .fellBack = false,
       .audio_entry = 0},
      {.shape = "AVC first asked",
       .video = {hevc80, avc80, avc64},
       .audio = {Audio(30216, 64000), Audio(30232, 132000), Audio(30280, 192000)},
       .quality = "80",
       .order = CodecOrder::AvcFirst,
       .video_entry = 1,
       .fellBack = false,
       .audio_entry = 2},
      {.shape = "only AVC at the quality",
       .video = {hevc80, avc80, avc64},
       .audio = {Audio(30232, 132000)},
       .quality = "64",
       .order = CodecOrder::HevcFirst,
       .video_entry = 2,
       .fellBack = false,
       .audio_entry = 0},
      {.shape = "at 16 HEVC first, elsewhere AVC first",
       .video = {avc80, hevc80, avc64, hevc64, hevc16, avc16},
       .audio = {},
       .quality = "16",
       .order = CodecOrder::AvcFirst,
       .video_entry = 5,
       .fellBack = false,
       .audio_entry = std::nullopt},
      {.shape = "no stream of the quality: entry 0's quality, HEVC preferred",
       .video = {avc80, hevc80, avc64},
       .audio = {Audio(30216, 64000), Audio(30280, 192000)},
       .quality = "120",
       .order = CodecOrder::HevcFirst,
       .video_entry = 1,
       .fellBack = true,
       .audio_entry = 1},
      {.shape = "fallback keeps the codec order",
       .video = {hevc80, avc80, avc64},
       .audio = {},
       .quality = "120",
       .order = CodecOrder::AvcFirst,
       .video_entry = 1,
       .fellBack = true,
       .audio_entry = std::nullopt},
      {.shape = "fallback over a codec of neither family",
       .video = {av180, avc64},
       .audio = {},
       .quality = "120",
       .order = CodecOrder::HevcFirst,
       .video_entry = 0,
       .fellBack = true,
       .audio_entry = std::nullopt},
      {.shape = "an index outside the list",
       .video = {avc80, hevc80},
       .audio = {},
       .quality = "",
       .order = CodecOrder::HevcFirst,
       .video_entry = 1,
       .fellBack = true,
       .audio_entry = std::nullopt},
      {.shape = "AV1 is never taken by the codec passes",
       .video = {av180, avc80},
       .audio = {},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 1,
       .fellBack = false,
       .audio_entry = std::nullopt},
      {.shape = "unknown AAC kinds rank by bandwidth below the labelled ones",
       .video = {avc80},
       .audio = {Audio(30300, 900000), Audio(30216, 64000), Audio(30301, 950000)},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 0,
       .fellBack = false,
       .audio_entry = 1},
      {.shape = "Dolby and lossless mixed into the list stay out",
       .video = {avc80},
       .audio = {Audio(30250, 999000, "ec-3"), Audio(30251, 999999, "fLaC"), Audio(30232, 132000)},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 0,
       .fellBack = false,
       .audio_entry = 2},
      {.shape = "only other kinds: still sound",
       .video = {avc80},
       .audio = {Audio(30250, 999000, "ec-3")},
       .quality = "80",
       .order = CodecOrder::HevcFirst,
       .video_entry = 0,
       .fellBack = false,
       .audio_entry = 0},
  };
  for (const Case& c : cases) {
    const PlayAnswer answer = Answer(c.video, c.audio);
    const std::optional<VideoChoice> video = ChooseVideoOrFallback(answer.video, c.quality, c.order);
    // Guards the dereferences below. A case that yields no video ends the whole test, so later
    // cases do not run, while a failed EXPECT lets the loop go on.
    ASSERT_TRUE(video) << c.shape;
    EXPECT_EQ(video->entry, c.video_entry) << c.shape;
    EXPECT_EQ(video->fellBack, c.fellBack) << c.shape;
    // Takes neither the quality nor the codec order, so the audio result must not depend on
    // whether the video fell back.
    EXPECT_EQ(ChooseAudio(answer.audio), c.audio_entry) << c.shape;
  }
}

TEST(StreamChoiceTest, NothingToChooseFrom) {
  // With no entry 0 there is no quality to fall back to, so even the fallback has to return
  // nothing.
  EXPECT_FALSE(ChooseVideoOrFallback({}, "80"));
  std::stop_source stop;
  // Requested before the call, so the outcome does not depend on timing.
  stop.request_stop();
  // This list would otherwise give entry 1, HEVC at 80. The empty result can therefore only come
  // from the stop token.
  const PlayAnswer answer = Answer({avc80, hevc80}, {});
  EXPECT_FALSE(ChooseVideoOrFallback(answer.video, "80", CodecOrder::HevcFirst, stop.get_token()));
  EXPECT_FALSE(ChooseAudio({}));
}

}  // namespace
}  // namespace bv
