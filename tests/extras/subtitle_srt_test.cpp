/*
 * Turns subtitle JSON into cues and cues into SubRip text, and checks each step. ReadSubtitleBody
 * yields cues with nanosecond times in the order of the body, or an error with a kind and a
 * message. WriteSrt sorts them, rounds to milliseconds, tidies the text and counts what it wrote
 * and dropped. The decimal readers are tested here too, since the table's cue times are built with
 * one of them.
 */
#include "extras/subtitle_srt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras/decimal_seconds.h"

namespace bv {
namespace {

// A cue from the decimal texts a body would hold.
SubtitleCue Cue(const char* from, const char* to, std::string content) {
  // The times go in as text so that no double comes between the table and the cue: "0.0685"
  // becomes exactly 68,500,000 ns. The text must parse, because value() is called unchecked.
  return {DecimalSecondsToNanoseconds(from).value(), DecimalSecondsToNanoseconds(to).value(),
          std::move(content)};
}

// Line breaks inside lines pass through unchanged, so a row with two lines must spell out its own
// CRLF.
std::string Block(int number, const char* times, const std::string& lines) {
  return std::to_string(number) + "\r\n" + times + "\r\n" + lines + "\r\n\r\n";
}

TEST(SrtTest, ConversionTable) {
  struct Case {
    const char* name;
    std::vector<SubtitleCue> cues;
    std::string srt;
    std::size_t dropped;
  };
  // Whether a cue is empty is judged on the rounded times: 1.0001 to 1.0004 becomes 1000 to 1000
  // ms and is dropped, while 1.0001 to 1.0006 becomes 1000 to 1001 ms and stays. Dropped cues use
  // up no number, so the expected blocks count from 1 without gaps.
  const Case cases[] = {
      {.name = "starts at zero",
       .cues = {Cue("0", "0.5", "a")},
       .srt = Block(1, "00:00:00,000 --> 00:00:00,500", "a"),
       .dropped = 0},
      {.name = "hours, minutes, seconds",
       .cues = {Cue("3723.004", "3725.5", "a")},
       .srt = Block(1, "01:02:03,004 --> 01:02:05,500", "a"),
       .dropped = 0},
      {.name = "more than 99 hours",
       .cues = {Cue("360000", "360001.25", "a")},
       .srt = Block(1, "100:00:00,000 --> 100:00:01,250", "a"),
       .dropped = 0},
      // 0.0685 is 68.5 ms exactly; a double would hold 68.4999… and give 068.
      {.name = "halves round away from zero",
       .cues = {Cue("0.0685", "2.9995", "a")},
       .srt = Block(1, "00:00:00,069 --> 00:00:03,000", "a"),
       .dropped = 0},
      {.name = "just under a half rounds down",
       .cues = {Cue("1.0004999", "59.9994999", "a")},
       .srt = Block(1, "00:00:01,000 --> 00:00:59,999", "a"),
       .dropped = 0},
      {.name = "empty and blank cues are dropped, numbers stay dense",
       .cues = {Cue("1", "2", ""), Cue("2", "3", " \n\t\xE3\x80\x80"), Cue("3", "4", "kept"),
                Cue("4", "5", "\xC2\xA0")},
       .srt = Block(1, "00:00:03,000 --> 00:00:04,000", "kept"),
       .dropped = 3},
      {.name = "cues ending before they start are dropped",
       .cues = {Cue("5", "5", "same"), Cue("6", "4", "backwards"), Cue("1", "2", "kept")},
       .srt = Block(1, "00:00:01,000 --> 00:00:02,000", "kept"),
       .dropped = 2},
      {.name = "a cue that is empty once rounded is dropped",
       .cues = {Cue("1.0001", "1.0004", "tiny"), Cue("1.0001", "1.0006", "one ms")},
       .srt = Block(1, "00:00:01,000 --> 00:00:01,001", "one ms"),
       .dropped = 1},
      {.name = "a negative start is taken as zero",
       .cues = {Cue("-0.5", "1.2", "early"), Cue("-3", "-1", "before the start")},
       .srt = Block(1, "00:00:00,000 --> 00:00:01,200", "early"),
       .dropped = 1},
      {.name = "multi-line content keeps its lines",
       .cues = {Cue("0.068", "3.081", "第一行\n第二行")},
       .srt = Block(1, "00:00:00,068 --> 00:00:03,081", "第一行\r\n第二行"),
       .dropped = 0},
      {.name = "CRLF and lone CR in content are line breaks",
       .cues = {Cue("1", "2", "a\r\nb\rc")},
       .srt = Block(1, "00:00:01,000 --> 00:00:02,000", "a\r\nb\r\nc"),
       .dropped = 0},
      // A blank line would end the cue for every SRT reader.
      {.name = "blank inner lines are removed, the text is trimmed",
       .cues = {Cue("1", "2", " \n a\n\n \t\nb \n")},
       .srt = Block(1, "00:00:01,000 --> 00:00:02,000", "a\r\nb"),
       .dropped = 0},
      {.name = "overlapping cues are kept in order",
       .cues = {Cue("1", "5", "long"), Cue("2", "3", "inside")},
       .srt = Block(1, "00:00:01,000 --> 00:00:05,000", "long") +
              Block(2, "00:00:02,000 --> 00:00:03,000", "inside"),
       .dropped = 0},
      {.name = "sorted by start, equal starts keep their order",
       .cues = {Cue("5", "6", "late"), Cue("1", "2", "early"), Cue("1", "3", "early too")},
       .srt = Block(1, "00:00:01,000 --> 00:00:02,000", "early") +
              Block(2, "00:00:01,000 --> 00:00:03,000", "early too") +
              Block(3, "00:00:05,000 --> 00:00:06,000", "late"),
       .dropped = 0},
      {.name = "control characters are removed, Unicode beyond code page 936 stays",
       .cues = {Cue("1", "2",
                    "a\x01"
                    "b\x7F 🎬 𠀀 ©")},
       .srt = Block(1, "00:00:01,000 --> 00:00:02,000", "ab 🎬 𠀀 ©"),
       .dropped = 0},
      {.name = "nothing to write", .cues = {}, .srt = "", .dropped = 0},
  };
  for (const Case& c : cases) {
    const SrtText srt = WriteSrt(c.cues);
    EXPECT_EQ(srt.text, c.srt) << c.name;
    EXPECT_EQ(srt.dropped, c.dropped) << c.name;
    // Each input cue must be counted once, as written or as dropped; the row with four cues gives
    // 1 + 3.
    EXPECT_EQ(srt.written + srt.dropped, c.cues.size()) << c.name;
  }
}

TEST(SrtTest, TimestampsArePaddedAndSplit) {
  EXPECT_EQ(SrtTimestamp(0), "00:00:00,000");
  EXPECT_EQ(SrtTimestamp(59'999), "00:00:59,999");
  EXPECT_EQ(SrtTimestamp(3'600'000), "01:00:00,000");
  // The last millisecond of a day: 23 × 3,600,000 + 59 × 60,000 + 59 × 1,000 + 999.
  EXPECT_EQ(SrtTimestamp(86'399'999), "23:59:59,999");
  EXPECT_EQ(SrtTimestamp(-5), "00:00:00,000");
}

TEST(SrtTest, DecimalSecondsAreReadFromTheirDigits) {
  EXPECT_EQ(DecimalSecondsToMilliseconds("490.19100"), 490191);
  EXPECT_EQ(DecimalSecondsToMilliseconds("1e-05"), 0);
  EXPECT_EQ(DecimalSecondsToMilliseconds("1.5E3"), 1'500'000);
  // This is -0.5 ms, and halves go away from zero on the negative side too, so the result is -1
  // and not 0.
  EXPECT_EQ(DecimalSecondsToMilliseconds("-0.0005"), -1);
  EXPECT_EQ(DecimalSecondsToMilliseconds("+.5"), 500);
  EXPECT_EQ(DecimalSecondsToMilliseconds("7."), 7000);
  // The value must be rounded once, from all its digits. Rounding to whole nanoseconds first would
  // give 500,000 ns, half a millisecond, which would then round up to 1.
  EXPECT_EQ(DecimalSecondsToMilliseconds("0.00049999999999999999999"), 0);
  EXPECT_EQ(DecimalSecondsToMilliseconds("999999999.9994"), 999'999'999'999);
  // The last three are well-formed numbers but too large. The exponent of 1e100000000000 does not
  // fit in 32 bits and must not wrap round to a small one.
  for (const char* bad : {"", ".", "-", "1e", "1e+", "1,5", " 1", "0x10", "nan", "1.2.3",
                          "1000000000", "1e9", "1e100000000000"})
    EXPECT_FALSE(DecimalSecondsToNanoseconds(bad).has_value()) << bad;
  // The same huge exponent with a minus is no error: the value is far below one nanosecond and
  // becomes 0.
  EXPECT_EQ(DecimalSecondsToNanoseconds("1e-100000000000"), 0);
}

// The body as the subtitle host serves it, with the float seconds JSON writes.
const char* const kBody = R"({"font_size":0.4,"font_color":"#FFFFFF","background_alpha":0.5,
  "background_color":"#9C27B0","Stroke":"none","type":"AIsubtitle","lang":"zh",
  "body":[{"from":3.2,"to":5.0,"sid":2,"location":2,"content":"…然后","music":0.0},
          {"from":0.068,"to":3.081,"sid":1,"location":2,"content":"第一行\n第二行"},
          {"from":"7.5","to":"8","location":2,"content":"numbers as strings"},
          {"from":9,"location":2,"content":"no end"},
          {"from":10,"to":11,"location":2,"content":12},
          {"from":12,"to":13,"location":2,"content":"  "}]})";

// Six entries go in, ReadSubtitleBody leaves out two and WriteSrt drops the one with blank text,
// so three blocks come out.
TEST(SrtTest, ABodyBecomesAnSrtFile) {
  const Result<std::vector<SubtitleCue>> cues = ReadSubtitleBody(kBody);
  ASSERT_TRUE(cues.has_value()) << cues.error().message;
  ASSERT_EQ(cues->size(), 4u);  // the entries without an end or text content are left out
  // The reader keeps the order of the body, where the cue at 3.2 s stands before the one at 0.068
  // s. Sorting happens in WriteSrt, so this cue is number 2 there.
  EXPECT_EQ((*cues)[0].content, "…然后");
  EXPECT_EQ((*cues)[2].fromNs, 7'500'000'000);

  const SrtText srt = WriteSrt(*cues);
  EXPECT_EQ(srt.text, Block(1, "00:00:00,068 --> 00:00:03,081", "第一行\r\n第二行") +
                          Block(2, "00:00:03,200 --> 00:00:05,000", "…然后") +
                          Block(3, "00:00:07,500 --> 00:00:08,000", "numbers as strings"));
  EXPECT_EQ(srt.written, 3u);
  EXPECT_EQ(srt.dropped, 1u);
  // The text has no UTF-8 byte order mark, so a caller that wants one in the file has to add it.
  EXPECT_FALSE(srt.text.starts_with("\xEF\xBB\xBF"));
}

TEST(SrtTest, BodiesThatAreNotSubtitlesFailWithTheirReason) {
  struct Case {
    const char* body;
    FailureKind kind;
  };
  // A code in the answer decides the kind. JSON without a code or a list under "body" is a Site
  // failure, and so is plain text, but the page titled 验证码 counts as RiskControl.
  const Case cases[] = {
      {R"({"code":-101,"message":"账号未登录","ttl":1})", FailureKind::Login},
      {R"({"code":-412,"message":"请求被拦截","ttl":1,"data":null})", FailureKind::RiskControl},
      {R"({"font_size":0.4})", FailureKind::Site},
      {R"({"body":{"from":1}})", FailureKind::Site},
      {"[]", FailureKind::Site},
      {"not json", FailureKind::Site},
      {"<html><title>验证码_哔哩哔哩</title></html>", FailureKind::RiskControl},
  };
  for (const Case& c : cases) {
    const Result<std::vector<SubtitleCue>> cues = ReadSubtitleBody(c.body);
    ASSERT_FALSE(cues.has_value()) << c.body;
    EXPECT_EQ(cues.error().kind, c.kind) << c.body << ": " << cues.error().message;
    EXPECT_FALSE(cues.error().message.empty());
  }
  // Reads the -101 row by position, so that row must stay first.
  const auto refused = ReadSubtitleBody(cases[0].body);
  EXPECT_NE(refused.error().message.find("账号未登录"), std::string::npos);
  EXPECT_NE(refused.error().message.find("-101"), std::string::npos);
  // An empty list is a track without cues, not a failure.
  EXPECT_TRUE(ReadSubtitleBody(R"({"body":[]})").has_value());
}

}  // namespace
}  // namespace bv
