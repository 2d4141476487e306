/*
 * Checks how a list of danmaku comments becomes the text of an ASS subtitle script. One helper
 * builds the input comments, another pulls the Dialogue lines out of the written script, and a
 * third spells the expected line, so a layout case is a plain comparison of two string lists.
 * Other tests cover the header, the row limit, the comments that are left out and the settable
 * durations. Expected positions rest on the default 1920x1080 picture, where text of size 25 is
 * written at 48 px and a row takes 58 px.
 */
#include "extras/danmaku_ass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bv {
namespace {

// Comments built with the defaults share the id "1"; when their times are equal too, the cases
// below expect them in input order. White at size 25 adds no colour or size tag to the event.
DanmakuComment Comment(std::int64_t ms, int mode, std::string text, std::string id = "1",
                       int fontSize = 25, std::uint32_t color = 0xFFFFFF) {
  DanmakuComment c;
  c.id = std::move(id);
  c.progressMs = ms;
  c.mode = mode;
  c.fontSize = fontSize;
  c.color = color;
  c.content = std::move(text);
  return c;
}

// The script's Dialogue lines, without their "Dialogue: " start.
std::vector<std::string> Events(const std::string& script) {
  // Format and Style lines do not have this start and are passed over. The prefix is 10 characters
  // long, which is what substr cuts off. A raw newline left in a text would end its line early and
  // fail the comparison.
  std::vector<std::string> events;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Dialogue: ")) events.push_back(line.substr(10));
  return events;
}

// Takes the tags without their braces. Moving comments are expected on layer 1 and fixed ones on
// layer 2, so fixed ones are drawn on top.
std::string Event(int layer, const char* start, const char* end, const std::string& tags,
                  const std::string& text) {
  return std::to_string(layer) + "," + start + "," + end + ",Danmaku,,0,0,0,,{" + tags + "}" + text;
}

// Modes 2 and 3 appear below as plain numbers and are laid out like kScroll.
constexpr int kScroll = 1, kBottom = 4, kTop = 5, kReverse = 6;
const std::string kWide2 = "弹幕";  // 96 px at the normal size of 1920-wide video

// 1920 px at the normal size: as wide as the screen.
std::string FortyWide() {
  // Each of these glyphs counts 48 px, a Latin letter half of that: "ab" is 48 px wide, this text
  // 40 * 48 = 1920 px.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "字";
  return text;
}

TEST(DanmakuAssTest, HeaderFollowsTheVideo) {
  // Without comments the script still has its full header. The colours start with a transparency
  // byte, 00 being opaque: 0x33 is 51 of 255, so 20 percent see-through.
  const AssText ass = WriteDanmakuAss({});
  EXPECT_EQ(ass.text,
            "\xEF\xBB\xBF[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n"
            "WrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
            "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
            "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
            "Style: Danmaku,WenQuanYi Micro Hei,48,&H33FFFFFF,&H33FFFFFF,&H33000000,&H33000000,"
            "0,0,0,0,100,100,0,0,1,2,0,7,0,0,0,1\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");

  // The text size follows the width: 48 * 1080 / 1920 = 27.
  DanmakuStyle portrait;
  portrait.width = 1080;
  portrait.height = 1920;
  // A comma separates the fields of a Style line and a newline ends it, so both must be gone from
  // the name or the fields after it would shift.
  portrait.fontName = "Noto Sans CJK SC,Bold\n";
  portrait.opacityPercent = 100;
  const std::string text = WriteDanmakuAss({}, portrait).text;
  EXPECT_NE(text.find("PlayResX: 1080\nPlayResY: 1920\n"), std::string::npos);
  EXPECT_NE(text.find("Style: Danmaku,Noto Sans CJK SCBold,27,&H00FFFFFF,"), std::string::npos);

  DanmakuStyle unknown;
  // A width of 0 gives nothing to scale by, so the 1920x1080 layout is used. Opacity 0 turns the
  // transparency byte into FF.
  unknown.width = 0;
  unknown.opacityPercent = 0;
  const std::string fallback = WriteDanmakuAss({}, unknown).text;
  EXPECT_NE(fallback.find("PlayResX: 1920\nPlayResY: 1080\n"), std::string::npos);
  EXPECT_NE(fallback.find(",48,&HFFFFFFFF,"), std::string::npos);
}

// A scrolling comment travels the screen plus its own width in 8000 ms. With 96 px of text that is
// 2016 px, or 0.252 px per ms. After 400 ms it has moved 100.8 px and its tail is just 4.8 px
// inside, so the row is still taken; after 500 ms the tail is 30 px inside and the row can be used
// again.
TEST(DanmakuAssTest, LayoutTable) {
  // Text 1920 px wide covers 3840 px in 8000 ms, so its head reaches the left edge after 4000 ms.
  // Started at 3999 it would be there at 7999, 1 ms before the short comment is gone; started at
  // 4000 it arrives as the row empties. Both starts print as 4.00.
  struct Case {
    const char* name;
    // Size 36 gives 48 * 36 / 25 = 69 px, too much for one 58 px row, so the next comment starts
    // at 116. Its three half-width letters take 3 * 69 / 2 = 103.5, rounded to 104.
    std::vector<DanmakuComment> comments;
    // Listed in script order, by time and then id, not in input order. Rows are chosen from the
    // unrounded milliseconds: a top comment at 4999 still finds the first row taken although it
    // prints as 5.00.
    std::vector<std::string> events;
  };
  const std::string fortyWide = FortyWide();
  // Backslashes and braces in a comment turn into full-width look-alikes, so its text cannot open
  // an override block. Half a centisecond rounds up: 1005 ms prints as 1.01, and 3599995 ms
  // carries over to 1:00:00.00.
  const Case cases[] = {
      {.name = "one scrolling comment crosses the screen",
       .comments = {Comment(1000, kScroll, "ab")},
       .events = {Event(1, "0:00:01.00", "0:00:09.00", "\\an7\\move(1920,0,-48,0)", "ab")}},
      {.name = "a second one at the same time takes the next row",
       .comments = {Comment(0, kScroll, kWide2), Comment(0, 2, kWide2)},
       .events = {Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,0,-96,0)", kWide2),
                  Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,58,-96,58)", kWide2)}},
      {.name = "the first row again once the tail and the gap are on screen",
       .comments = {Comment(0, kScroll, kWide2), Comment(400, kScroll, kWide2),
                    Comment(500, 3, kWide2)},
       .events = {Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,0,-96,0)", kWide2),
                  Event(1, "0:00:00.40", "0:00:08.40", "\\an7\\move(1920,58,-96,58)", kWide2),
                  Event(1, "0:00:00.50", "0:00:08.50", "\\an7\\move(1920,0,-96,0)", kWide2)}},
      // A long comment is faster; it may follow a short one only if it cannot catch it
      // before the short one leaves: from 4000 ms on, exactly.
      {.name = "a faster comment that would catch up takes another row",
       .comments = {Comment(0, kScroll, "a"), Comment(3999, kScroll, fortyWide, "2"),
                    Comment(4000, kScroll, fortyWide, "3")},
       .events = {Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,0,-24,0)", "a"),
                  Event(1, "0:00:04.00", "0:00:12.00", "\\an7\\move(1920,58,-1920,58)", fortyWide),
                  Event(1, "0:00:04.00", "0:00:12.00", "\\an7\\move(1920,0,-1920,0)", fortyWide)}},
      {.name = "a large comment takes two rows",
       .comments = {Comment(0, kScroll, "big", "1", 36), Comment(0, kScroll, "small", "2", 18)},
       .events = {Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,0,-104,0)\\fs69", "big"),
                  Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(1920,116,-88,116)\\fs35",
                        "small")}},
      {.name = "top comments fill rows downward, a row is free when its comment is gone",
       .comments = {Comment(0, kTop, "1"), Comment(0, kTop, "2"), Comment(4999, kTop, "3"),
                    Comment(5000, kTop, "4")},
       .events = {Event(2, "0:00:00.00", "0:00:05.00", "\\an8\\pos(960,0)", "1"),
                  Event(2, "0:00:00.00", "0:00:05.00", "\\an8\\pos(960,58)", "2"),
                  Event(2, "0:00:05.00", "0:00:10.00", "\\an8\\pos(960,116)", "3"),
                  Event(2, "0:00:05.00", "0:00:10.00", "\\an8\\pos(960,0)", "4")}},
      {.name = "bottom comments fill rows upward",
       .comments = {Comment(0, kBottom, "1"), Comment(100, kBottom, "2")},
       .events = {Event(2, "0:00:00.00", "0:00:05.00", "\\an2\\pos(960,1080)", "1"),
                  Event(2, "0:00:00.10", "0:00:05.10", "\\an2\\pos(960,1022)", "2")}},
      {.name = "reverse comments move the other way and never share a row head on",
       .comments = {Comment(0, kReverse, "ab"), Comment(4000, kScroll, "cd", "2")},
       .events = {Event(1, "0:00:00.00", "0:00:08.00", "\\an7\\move(-48,0,1920,0)", "ab"),
                  Event(1, "0:00:04.00", "0:00:12.00", "\\an7\\move(1920,58,-48,58)", "cd")}},
      {.name = "colours in BGR order, a light outline for dark text",
       .comments = {Comment(0, kTop, "red", "1", 25, 0xFE0302),
                    Comment(0, kTop, "black", "2", 25, 0),
                    Comment(0, kTop, "navy", "3", 25, 0x000080)},
       .events = {Event(2, "0:00:00.00", "0:00:05.00", "\\an8\\pos(960,0)\\c&H0203FE&", "red"),
                  Event(2, "0:00:00.00", "0:00:05.00",
                        "\\an8\\pos(960,58)\\c&H000000&\\3c&HFFFFFF&", "black"),
                  Event(2, "0:00:00.00", "0:00:05.00",
                        "\\an8\\pos(960,116)\\c&H800000&\\3c&HFFFFFF&", "navy")}},
      {.name = "times from whole milliseconds, rounded to centiseconds",
       .comments = {Comment(490191, kTop, "a"), Comment(1004, kBottom, "b"),
                    Comment(1005, kBottom, "c"), Comment(3599995, kBottom, "d")},
       .events = {Event(2, "0:00:01.00", "0:00:06.00", "\\an2\\pos(960,1080)", "b"),
                  Event(2, "0:00:01.01", "0:00:06.01", "\\an2\\pos(960,1022)", "c"),
                  Event(2, "0:08:10.19", "0:08:15.19", "\\an8\\pos(960,0)", "a"),
                  Event(2, "1:00:00.00", "1:00:05.00", "\\an2\\pos(960,1080)", "d")}},
      {.name = "override syntax is escaped, newlines become \\N",
       .comments = {Comment(0, kTop, "  a\\b{\\c&H0000FF&}d\r\ne\t! ")},
       .events = {Event(2, "0:00:00.00", "0:00:05.00", "\\an8\\pos(960,0)",
                        "a＼b｛＼c&H0000FF&｝d\\Ne !")}},
      {.name = "sorted by time, then by id as a number",
       .comments = {Comment(2000, kTop, "ten", "10"), Comment(2000, kTop, "nine", "9"),
                    Comment(1000, kBottom, "first", "12345678901234567")},
       .events = {Event(2, "0:00:01.00", "0:00:06.00", "\\an2\\pos(960,1080)", "first"),
                  Event(2, "0:00:02.00", "0:00:07.00", "\\an8\\pos(960,0)", "nine"),
                  Event(2, "0:00:02.00", "0:00:07.00", "\\an8\\pos(960,58)", "ten")}},
  };
  for (const Case& c : cases) {
    const AssText ass = WriteDanmakuAss(c.comments);
    EXPECT_EQ(Events(ass.text), c.events) << c.name;
    EXPECT_EQ(ass.kept, c.events.size()) << c.name;
    EXPECT_EQ(ass.dropped + ass.skipped, 0u) << c.name;
  }
}

// 1080 / 58 gives 18 whole rows. The three kinds do not compete for them: 18 of 19 scrolling and
// 18 of 20 top comments are kept at the same moment, and a bottom one still fits.
TEST(DanmakuAssTest, WhatFindsNoRowIsDroppedAndCounted) {
  std::vector<DanmakuComment> comments;
  for (int i = 0; i < 19; ++i) comments.push_back(Comment(0, kScroll, "x", std::to_string(i)));
  for (int i = 0; i < 20; ++i) comments.push_back(Comment(0, kTop, "t", std::to_string(i)));
  comments.push_back(Comment(0, kBottom, std::string(200, '\n') + "tall"));  // one line
  std::string tall;
  for (int i = 0; i < 19; ++i) tall += "line\n";
  comments.push_back(Comment(100, kBottom, tall + "end"));  // 20 lines: taller than the screen
  const AssText ass = WriteDanmakuAss(comments);
  EXPECT_EQ(ass.kept, 18u + 18u + 1u);
  EXPECT_EQ(ass.dropped, 1u + 2u + 1u);
  EXPECT_EQ(Events(ass.text).size(), ass.kept);

  DanmakuStyle reserve;
  reserve.reserveBottomPercent = 50;  // 540 px: nine rows
  // Leaves just the 19 scrolling comments, which then have 540 / 58 = 9 rows.
  comments.resize(19);
  EXPECT_EQ(WriteDanmakuAss(comments, reserve).kept, 9u);
}

TEST(DanmakuAssTest, CommentsThatAreNotTextAreSkipped) {
  // Five modes that are not laid out, then a scrolling comment of nothing but blanks, the
  // ideographic space U+3000 among them. They count as skipped; dropped is for text that found no
  // row.
  const AssText ass =
      WriteDanmakuAss({Comment(0, 7, "[0,0,\"1-1\",4.5,\"positioned\"]"), Comment(0, 8, "code"),
                       Comment(0, 9, "bas"), Comment(0, 0, "zero"), Comment(0, 10, "unknown"),
                       Comment(0, kScroll, " \n\xE3\x80\x80 "), Comment(0, kScroll, "kept")});
  EXPECT_EQ(ass.kept, 1u);
  EXPECT_EQ(ass.skipped, 6u);
  EXPECT_EQ(ass.dropped, 0u);
}

TEST(DanmakuAssTest, DurationsAreSettable) {
  // A duration moves the end time and leaves the path as it is, so a longer one means slower
  // movement.
  DanmakuStyle style;
  style.scrollMs = 12000;
  style.fixedMs = 3000;
  const AssText ass = WriteDanmakuAss({Comment(0, kScroll, "a"), Comment(0, kTop, "b")}, style);
  EXPECT_EQ(Events(ass.text),
            (std::vector<std::string>{
                Event(1, "0:00:00.00", "0:00:12.00", "\\an7\\move(1920,0,-24,0)", "a"),
                Event(2, "0:00:00.00", "0:00:03.00", "\\an8\\pos(960,0)", "b")}));
}

}  // namespace
}  // namespace bv
