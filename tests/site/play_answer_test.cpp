// The typed reading of play answers: both spellings of every field, the envelopes
// of each endpoint family, the error shapes, and ranges that may go into headers.
#include "site/play_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "site/site_answer.h"

namespace bv {
namespace {

// A DASH video entry as real answers write it: both spellings side by side.
const char* const kTwinEntry = R"({"id":80,"baseUrl":"https://a.example/v.m4s?x=1","base_url":"https://a.example/v.m4s?x=1",
  "backupUrl":["https://b.example/v.m4s?x=1","https://c.example/v.m4s?x=1"],"backup_url":["https://b.example/v.m4s?x=1","https://c.example/v.m4s?x=1"],
  "bandwidth":971000,"mimeType":"video/mp4","mime_type":"video/mp4","codecs":"hev1.1.6.L150.90","width":1920,"height":1080,
  "frameRate":"29.412","frame_rate":"29.412","sar":"1:1","startWithSap":1,"start_with_sap":1,
  "SegmentBase":{"Initialization":"0-1159","indexRange":"1160-2019"},"segment_base":{"initialization":"0-1159","index_range":"1160-2019"},"codecid":12})";

// Both arguments are whole JSON arrays, brackets included. The envelope offers qualities 80 and 64
// whatever the streams are, and "dolby" and "flac" are present but hold nothing.
std::string Dash(const std::string& video, const std::string& audio = "[]") {
  return R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"flv720","accept_quality":[80,64],
    "accept_description":["高清 1080P","高清 720P"],"dash":{"duration":347,"minBufferTime":1.5,"min_buffer_time":1.5,"video":)" +
         video + R"(,"audio":)" + audio + R"(,"dolby":{"type":0,"audio":null},"flac":null}}})";
}

// Four ways of writing one stream must give the same fields, so the expected values are written
// once and the rows differ only in spelling.
TEST(PlayAnswerTest, EitherSpellingOfEachFieldIsRead) {
  struct Case {
    const char* name;
    std::string entry;
  };
  // The rows vary the number formats too: the bandwidth appears as 971000, as text and as
  // 971000.0, and the id once as "80". The first row names each address in both spellings, yet
  // only three are expected, so repeats are dropped. The mixed row splits its backups over the two
  // lists, which therefore have to be merged and not chosen between.
  const Case cases[] = {
      {"both spellings", kTwinEntry},
      {"camelCase only", R"({"id":80,"baseUrl":"https://a.example/v.m4s?x=1","backupUrl":["https://b.example/v.m4s?x=1","https://c.example/v.m4s?x=1"],
        "codecs":"hev1.1.6.L150.90","codecid":12,"bandwidth":971000,"width":1920,"height":1080,"frameRate":"29.412",
        "SegmentBase":{"Initialization":"0-1159","indexRange":"1160-2019"}})"},
      {"snake_case only", R"({"id":80,"base_url":"https://a.example/v.m4s?x=1","backup_url":["https://b.example/v.m4s?x=1","https://c.example/v.m4s?x=1"],
        "codecs":"hev1.1.6.L150.90","codecid":12,"bandwidth":"971000","width":1920,"height":1080,"frame_rate":"29.412",
        "segment_base":{"initialization":"0-1159","index_range":"1160-2019"}})"},
      {"mixed: one backup list in each spelling", R"({"id":"80","base_url":"https://a.example/v.m4s?x=1","backupUrl":["https://b.example/v.m4s?x=1"],
        "backup_url":["https://c.example/v.m4s?x=1"],"codecs":"hev1.1.6.L150.90","codecid":12,"bandwidth":971000.0,"width":1920,"height":1080,
        "frameRate":"29.412","segment_base":{"initialization":"0-1159","index_range":"1160-2019"}})"},
  };
  for (const Case& c : cases) {
    const Result<PlayAnswer> answer = ReadPlayAnswer(Dash("[" + c.entry + "]"));
    // The name of the case is streamed into each check here, because this loop sets no trace.
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
    ASSERT_EQ(answer->video.size(), 1u) << c.name;
    const DashStream& video = answer->video[0];
    EXPECT_EQ(video.id, 80) << c.name;
    EXPECT_EQ(video.codecid, 12) << c.name;
    EXPECT_EQ(video.codecs, "hev1.1.6.L150.90") << c.name;
    EXPECT_EQ(video.bandwidth, 971000) << c.name;
    EXPECT_EQ(video.width, 1920) << c.name;
    EXPECT_EQ(video.frameRate, "29.412") << c.name;
    EXPECT_EQ(video.initialization, "0-1159") << c.name;
    EXPECT_EQ(video.indexRange, "1160-2019") << c.name;
    // The main address comes first and the backups follow in their order; in the mixed row that
    // puts the camelCase list before the snake_case one.
    const std::vector<std::string> addresses = {"https://a.example/v.m4s?x=1",
                                                "https://b.example/v.m4s?x=1",
                                                "https://c.example/v.m4s?x=1"};
    EXPECT_EQ(video.addresses, addresses) << c.name;
  }
}

// The same streams are wrapped in the envelopes of different endpoints, and the payload has to be
// found in each.
TEST(PlayAnswerTest, EnvelopesOfEachFamily) {
  // A bare member without outer braces, so a body can place it behind other members of its
  // payload.
  const std::string dash = R"("dash":{"video":[{"id":80,"base_url":"https://a.example/v","codecs":"avc1.640032"}],"audio":null})";
  struct Case {
    const char* name;
    std::string body;
    std::size_t videos;
  };
  // What "result" holds decides its role. An object is the payload, and a string "result" inside
  // it is ignored; a string at the top level is passed over in favour of "data". The message text
  // varies between "0", "success" and "OK" without making an answer a failure.
  const Case cases[] = {
      {.name = "x/ endpoints: data",
       .body = R"({"code":0,"message":"0","ttl":1,"data":{"result":"suee",)" + dash + "}}",
       .videos = 1},
      {.name = "pgc/ endpoints: result, with an inner string result",
       .body =
           R"({"code":0,"message":"success","result":{"code":0,"message":"","result":"suee","type":"DASH",)" +
           dash + "}}",
       .videos = 1},
      {.name = "newer message text",
       .body = R"({"code":0,"message":"OK","data":{)" + dash + "}}",
       .videos = 1},
      {.name = "a string result is no payload",
       .body = R"({"code":0,"message":"0","result":"suee","data":{)" + dash + "}}",
       .videos = 1},
  };
  for (const Case& c : cases) {
    const Result<PlayAnswer> answer = ReadPlayAnswer(c.body);
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
    EXPECT_EQ(answer->video.size(), c.videos) << c.name;
    EXPECT_TRUE(answer->audio.empty()) << c.name;  // a silent video: "audio": null
  }
}

// A failure must carry a kind, and the cases reach it by different routes: the code, the look of
// the page, or a payload that is absent.
TEST(PlayAnswerTest, ErrorShapesAreFailuresThatSayWhy) {
  struct Case {
    const char* name;
    std::string body;
    FailureKind kind;
  };
  // A payload doesn't rescue an answer with an error code: -101 with data is still a Login
  // failure. The last case nests 100000 brackets; it has to come back as an ordinary failure,
  // where a parser that recursed without a limit could run out of stack.
  const Case cases[] = {
      {.name = "data null",
       .body = R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})",
       .kind = FailureKind::RiskControl},
      {.name = "voucher",
       .body = R"({"code":-352,"message":"风控校验失败","ttl":1,"data":{"v_voucher":"voucher_1"}})",
       .kind = FailureKind::RiskControl},
      {.name = "no data, no ttl",
       .body = R"({"code":-10403,"message":"抱歉您所在地区不可观看！"})",
       .kind = FailureKind::RegionOrPayment},
      {.name = "error with a payload",
       .body = R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false}})",
       .kind = FailureKind::Login},
      {.name = "not found",
       .body = R"({"code":-404,"message":"啥都木有","ttl":1})",
       .kind = FailureKind::NotFound},
      {.name = "captcha page",
       .body = "<!DOCTYPE html><title>验证码_哔哩哔哩</title>",
       .kind = FailureKind::RiskControl},
      {.name = "not JSON", .body = "upstream error", .kind = FailureKind::Site},
      {.name = "no payload",
       .body = R"({"code":0,"message":"0","ttl":1})",
       .kind = FailureKind::Site},
      {.name = "an array", .body = "[1,2]", .kind = FailureKind::Site},
      {.name = "too deep",
       .body = std::string(100000, '[') + std::string(100000, ']'),
       .kind = FailureKind::Site},
  };
  for (const Case& c : cases) {
    const Result<PlayAnswer> answer = ReadPlayAnswer(c.body);
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().kind, c.kind) << c.name << ": " << answer.error().message;
  }
  // The site's own message is passed on with the same bytes as in the body.
  EXPECT_EQ(ReadPlayAnswer(R"({"code":-404,"message":"啥都木有"})").error().message, "啥都木有");
}

// The segments are written as 2, 1, 4, 3 to show that the reader sorts them by "order"; joined as
// they stand, the parts of the video would be out of sequence. The backups appear as a list, as
// null and not at all.
TEST(PlayAnswerTest, SegmentsInTheirOrderWithSizesAndBackups) {
  const std::string body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"flv720","timelength":1457624,
    "accept_quality":[80,64,32],"accept_description":["高清 1080P","高清 720P","清晰 480P"],"durl":[
    {"order":2,"length":364395,"size":23694756,"ahead":"","vhead":"","url":"http://up.example/123498-2-15.flv?e=1&deadline=9","backup_url":null},
    {"order":1,"length":364417,"size":23018310,"url":"http://up.example/123498-1-15.flv?e=1&deadline=9","backup_url":["http://bk.example/123498-1-15.flv?e=1"]},
    {"order":4,"length":364395,"size":"22000000","url":"http://up.example/123498-4-15.flv"},
    {"order":3,"length":364417,"size":21000000,"url":"http://up.example/123498-3-15.flv"}]}})";
  const Result<PlayAnswer> answer = ReadPlayAnswer(body);
  ASSERT_TRUE(answer) << answer.error().message;
  // A "durl" list without "dash" is what makes this a single-file answer.
  ASSERT_TRUE(answer->IsSingleFile());
  ASSERT_EQ(answer->segments.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(answer->segments[i].order, i + 1);
  // Index 0 is the entry written second in the body, so its size and length must have moved along
  // with it when the list was sorted.
  EXPECT_EQ(answer->segments[0].size, 23018310);
  EXPECT_EQ(answer->segments[0].lengthMs, 364417);
  EXPECT_EQ(answer->segments[3].size, 22000000);  // a size written as a string
  // The segment's "url" comes before its backups, as with the DASH streams.
  const std::vector<std::string> first = {"http://up.example/123498-1-15.flv?e=1&deadline=9",
                                          "http://bk.example/123498-1-15.flv?e=1"};
  EXPECT_EQ(answer->segments[0].addresses, first);
  // A single file delivers every quality on request.
  for (const QualityEntry& quality : answer->qualities) EXPECT_TRUE(quality.hasStream);
}

// Three lists are brought together. Numbers and descriptions pair up by position,
// "support_formats" is matched by quality number, and a quality has a stream when a DASH video
// carries its number as id. So 120 and 116 are listed without one, while 80 and 64 have theirs.
TEST(PlayAnswerTest, QualitiesSayWhetherAStreamIsThere) {
  const std::string body = R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"accept_quality":[120,116,80,64],
    "accept_description":["超清 4K","高清 1080P60","高清 1080P","高清 720P"],
    "support_formats":[{"quality":120,"need_vip":true},{"quality":116,"need_login":true},{"quality":80}],
    "dash":{"video":[{"id":80,"baseUrl":"https://a.example/80","codecs":"avc1.640032"},{"id":64,"baseUrl":"https://a.example/64","codecs":"avc1.64001F"}]}}})";
  const Result<PlayAnswer> answer = ReadPlayAnswer(body);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->qualities.size(), 4u);
  EXPECT_EQ(answer->qualities[0].number, 120);
  // Descriptions are handed out in the system code page, so the expected text is converted in the
  // same way before comparing.
  EXPECT_EQ(answer->qualities[0].description, Utf8ToAnsi("超清 4K"));
  EXPECT_FALSE(answer->qualities[0].hasStream);
  // This comes from "need_vip", and the Login need of the next quality from "need_login".
  EXPECT_EQ(answer->qualities[0].need, QualityNeed::Membership);
  EXPECT_FALSE(answer->qualities[1].hasStream);
  EXPECT_EQ(answer->qualities[1].need, QualityNeed::Login);
  EXPECT_TRUE(answer->qualities[2].hasStream);
  EXPECT_TRUE(answer->qualities[3].hasStream);
  // The argument is a position in the list and the answer is text. Positions outside 0 to 3, on
  // either side, give an empty text.
  EXPECT_EQ(answer->QualityNumber(0), "120");
  EXPECT_EQ(answer->QualityNumber(3), "64");
  EXPECT_EQ(answer->QualityNumber(4), "");
  EXPECT_EQ(answer->QualityNumber(-1), "");
}

// The two extras differ in shape: the "audio" of "dolby" is an array, while that of "flac" is a
// single object. An empty video list doesn't make the answer a failure.
TEST(PlayAnswerTest, DolbyAndLosslessAreReadInTheirOwnShapes) {
  const std::string body = R"({"code":0,"message":"0","data":{"dash":{"video":[],"audio":[{"id":30216,"baseUrl":"https://a.example/a"}],
    "dolby":{"type":2,"audio":[{"id":30250,"baseUrl":"https://a.example/d","codecs":"ec-3"}]},
    "flac":{"display":true,"audio":{"id":30251,"baseUrl":"https://a.example/f","codecs":"fLaC"}}}}})";
  const Result<PlayAnswer> answer = ReadPlayAnswer(body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dolbyType, 2);
  ASSERT_EQ(answer->dolby.size(), 1u);
  EXPECT_EQ(answer->dolby[0].id, 30250);
  // The stream is optional, so it is checked before it is looked into.
  ASSERT_TRUE(answer->flac);
  EXPECT_EQ(answer->flac->codecs, "fLaC");
}

// Only http and https addresses are kept, and the rest of the list survives when one is dropped.
// The scheme is recognised in either case but left as written, so the two spellings of the same
// address stay two entries.
TEST(PlayAnswerTest, OnlyAddressesAndRangesThatCannotRedirectARequest) {
  const std::string body = R"({"code":0,"data":{"dash":{"video":[{"id":80,"codecs":"avc1",
    "baseUrl":"file:///etc/passwd","backupUrl":["","HTTPS://ok.example/v","https://ok.example/v"],
    "SegmentBase":{"Initialization":"0-927\r\nX-Evil: 1","indexRange":"928-100"}}]}}})";
  const Result<PlayAnswer> answer = ReadPlayAnswer(body);
  ASSERT_TRUE(answer);
  const std::vector<std::string> addresses = {"HTTPS://ok.example/v", "https://ok.example/v"};
  EXPECT_EQ(answer->video[0].addresses, addresses);
  // A range with a line break would start a new line in a request header, so the whole text is
  // discarded instead of being cut at the break.
  EXPECT_EQ(answer->video[0].initialization, "");
  // The end, 100, lies before the start, 928.
  EXPECT_EQ(answer->video[0].indexRange, "");

  struct Range {
    const char* text;
    bool valid;
  };
  // A valid text is two decimal numbers around a single hyphen, the first not above the second.
  // 5-5 is allowed because both ends are included, which makes it one byte. The last row is made
  // of digits alone, but its end doesn't fit in 64 bits.
  const Range ranges[] = {{.text = "0-927", .valid = true},
                          {.text = "5-5", .valid = true},
                          {.text = "9-1", .valid = false},
                          {.text = "-5", .valid = false},
                          {.text = "5-", .valid = false},
                          {.text = "a-b", .valid = false},
                          {.text = "1-2-3", .valid = false},
                          {.text = "", .valid = false},
                          {.text = "0-99999999999999999999", .valid = false}};
  for (const Range& r : ranges) EXPECT_EQ(IsByteRangeText(r.text), r.valid) << r.text;
}

// The body is converted before it is read, as this reader expects text in the system code page.
// There is no stream in the answer, and the list of qualities is still filled.
TEST(PlayAnswerTest, SystemTextsAreReadToo) {
  const Result<PlayAnswer> answer =
      ReadPlayAnswerText(Utf8ToAnsi(R"({"code":0,"data":{"accept_quality":[80],"accept_description":["高清 1080P"]}})"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->qualities.at(0).description, Utf8ToAnsi("高清 1080P"));
}

// The lookup's reading of a page's play information: the list it has always shown
// (as many entries as "data.accept_description" has, each the text a document
// gives for it), whatever the code says.
TEST(PlayInformationTest, TheListIsTheOneThePageReadingGives) {
  // The expected number is that of the descriptions.
  struct Case {
    const char* name;
    std::string text;
    std::size_t listed;
  };
  // Descriptions alone set the count: three numbers with one description list 1, and one number
  // with two descriptions list 2. An object with a "length" is not taken for a list, and a refusal
  // keeps its entries.
  const Case cases[] = {
      {.name = "strings",
       .text =
           R"({"code":0,"data":{"accept_quality":[80,64],"accept_description":["高清 1080P","高清 720P"]}})",
       .listed = 2},
      {.name = "odd values",
       .text = R"({"code":0,"data":{"accept_quality":[1,2,3,4,5,6,7],
        "accept_description":["a",80,2.5,123456789.123456,true,null,1e20]}})",
       .listed = 7},
      {.name = "more numbers than descriptions",
       .text = R"({"data":{"accept_quality":[80,64,32],"accept_description":["x"]}})",
       .listed = 1},
      {.name = "fewer numbers than descriptions",
       .text = R"({"data":{"accept_quality":[80],"accept_description":["x","y"]}})",
       .listed = 2},
      {.name = "a refusal with a list",
       .text = R"({"code":-404,"data":{"accept_quality":[80],"accept_description":["x"]}})",
       .listed = 1},
      {.name = "a count that is no list",
       .text = R"({"data":{"accept_quality":[80],"accept_description":{"length":5}}})",
       .listed = 0},
      {.name = "under result: not where the page has it",
       .text = R"({"code":0,"result":{"accept_description":["x"]}})",
       .listed = 0},
      {.name = "no object", .text = "[1,2]", .listed = 0},
      {.name = "no JSON", .text = "<html>", .listed = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both readings below get this same converted text, so a difference between them can't come
    // from the encoding.
    const Text system = Utf8ToAnsi(c.text);
    // This returns a plain PlayAnswer and not a Result: text that can't be read shows as a count
    // of 0 instead of a failure.
    const PlayAnswer read = ReadPlayInformationText(system);
    // The document serves as the reference, which spares the test from spelling out how values
    // like 2.5, null or 1e20 turn into text.
    JsonDocument page;
    page.Parse(system);
    ASSERT_EQ(read.describedCount, c.listed);
    // There may be more qualities than descriptions, so the loop stops at describedCount; this
    // assertion keeps its index inside the vector.
    ASSERT_GE(read.qualities.size(), read.describedCount);
    for (std::size_t i = 0; i < read.describedCount; ++i)
      EXPECT_EQ(read.qualities[i].description,
                page.GetText("data.accept_description[" + std::to_string(i) + "]"))
          << i;
  }
}

// Holds the lenient reader to the strict one on a regular answer, so that the two can't drift
// apart in how they read streams.
TEST(PlayInformationTest, StreamsAreReadAsByTheStrictReader) {
  const std::string body = Dash("[" + std::string(kTwinEntry) + "]");
  const PlayAnswer lenient = ReadPlayInformation(body);
  const Result<PlayAnswer> strict = ReadPlayAnswer(body);
  ASSERT_TRUE(strict);
  ASSERT_EQ(lenient.video.size(), 1u);
  EXPECT_EQ(lenient.video[0].addresses, strict->video[0].addresses);
  // The count comes from the two descriptions in the envelope. The one stream has id 80, so the
  // first quality has a stream and the second, 64, has none.
  EXPECT_EQ(lenient.describedCount, 2u);
  EXPECT_TRUE(lenient.qualities[0].hasStream);
  EXPECT_FALSE(lenient.qualities[1].hasStream);
}

}  // namespace
}  // namespace bv
