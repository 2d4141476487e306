/*
 * Checks the text functions that pull the embedded JSON states out of a page: TextBetween cuts a
 * piece between two markers, SplitNonEmpty breaks text at a separator, and ExtractPageState
 * returns the states found between a start marker and the end marker. In a successful result the
 * states begin at index 1. Texts are double-byte strings, so a match may begin only on a character
 * boundary, and several cases plant a trail byte equal to 'w' to prove it. The last test runs the
 * same rule over megabytes of such characters.
 */
#include "lookup/page_state.h"

#include <gtest/gtest.h>

#include "net/system_texts.h"

namespace bv {
namespace {

// A double-byte character whose trail byte is 'w', the first byte of "window.".
const Text kTrailW = "\x81\x77";

// The marker is one long literal, so its length, both ends and an escaped stretch in the middle
// are pinned: a lost backslash or quote would change one of them.
TEST(PageStateTest, VideoPageMarkerIsTheWholeLine) {
  EXPECT_EQ(VideoPageMarker.size(), 338u);
  EXPECT_TRUE(VideoPageMarker.starts_with("window.location.origin.replace(\"www\",\"m\")"));
  EXPECT_NE(VideoPageMarker.find("bv1\\w+/g)[0]"), std::string_view::npos);
  EXPECT_TRUE(VideoPageMarker.ends_with("</script><script type=\"text/javascript\">"));
}

// Positions count bytes from 1. In "x=1;x=2;" a start of 4 is the first ';', so the next '=' is at
// 6 and the piece is "2". A missing marker gives the same empty text as an empty piece, so callers
// cannot tell the two apart.
TEST(PageStateTest, TextBetween) {
  const Text quote = Texts().quoteMarker;
  const struct {
    Text text, left, right;
    long start = 1;
    bool ignoreCase = false;
    Text expected = {};
  } cases[] = {
      {.text = "a=</script>", .left = "=", .right = "</script>"},
      {.text = "a=x</script>", .left = "=", .right = "</script>", .expected = "x"},
      {.text = "a=x</script>", .left = "?", .right = "</script>"},
      {.text = "</script>a=x", .left = "=", .right = "</script>"},  // right only before left
      {.text = "x=1;x=2;", .left = "=", .right = ";", .start = 4, .expected = "2"},
      // Below 1 counts as 1.
      {.text = "x=1;x=2;", .left = "=", .right = ";", .start = 0, .expected = "1"},
      {.text = "x=1;x=2;", .left = "=", .right = ";", .start = -7, .expected = "1"},
      {.text = "x=1;", .left = "=", .right = ";", .start = 99},
      {.text = "<B>x</b>", .left = "<b>", .right = "</B>", .ignoreCase = true, .expected = "x"},
      {.text = "<B>x</b>", .left = "<b>", .right = "</B>"},
      {.text = "id=\"abc\";", .left = "id=" + quote, .right = quote, .expected = "abc"},
      // A start inside a double-byte character moves on to the next character.
      {.text = kTrailW + "=1;", .left = "w", .right = ";", .start = 2},
      {.text = kTrailW + "w=1;", .left = "w", .right = ";", .start = 2, .expected = "=1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected)
        << c.text << " | " << c.left << " | " << c.right << " | " << c.start;
}

TEST(PageStateTest, SplitNonEmpty) {
  using Pieces = std::vector<Text>;
  // A limit of 0 means no limit. Empty pieces do not use up the limit: ",a,,b,c" with limit 2
  // still yields both "a" and "b", and drops "c".
  const struct {
    Text text, separator;
    int limit = 0;
    Pieces expected;
  } cases[] = {
      {.text = "window.a=1window.b=2", .separator = "window.", .expected = {"a=1", "b=2"}},
      {.text = "window.window.a", .separator = "window.", .expected = {"a"}},
      {.text = "a,,b,", .separator = "", .expected = {"a", "b"}},
      {.text = "", .separator = ",", .expected = {}},
      {.text = "aaa", .separator = "aa", .expected = {"a"}},  // occurrences do not overlap
      {.text = ",a,,b,c", .separator = ",", .limit = 2, .expected = {"a", "b"}},
      {.text = "a" + kTrailW + "b", .separator = "w", .expected = {"a" + kTrailW + "b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitNonEmpty(c.text, c.separator, c.limit), c.expected) << c.text;
}

// Small pages of the three shapes the callers rely on.
TEST(PageStateTest, ExtractPageStateShapes) {
  const Text playInfo = R"({"data":{"accept_quality":[80,64]}})";
  const Text videoState = R"({"videoData":{"cid":5}})";
  const Text episodeState = R"({"epInfo":{"titleFormat":"x"}})";
  const Text tail = ";(function(){var s;}());</script>";

  const Text withPlayInfo = "<html><script>" + Text(VideoPageMarker) +
                            "var a=0;window.__playinfo__=" + playInfo +
                            "</script><script>window.__INITIAL_STATE__=" + videoState + tail;
  EXPECT_EQ(ExtractPageState(withPlayInfo, VideoPageMarker),
            (std::vector<Text>{"", playInfo, videoState}));

  // Without play info the video state moves from index 2 to index 1, so a state's index depends on
  // what the page embeds.
  EXPECT_EQ(
      ExtractPageState(Text(VideoPageMarker) + "x;window.__INITIAL_STATE__=" + videoState + tail,
                       VideoPageMarker),
      (std::vector<Text>{"", videoState}));

  const Text episode =
      "<script>window.__PGC_USERSTATE__={\"login\":0}</script><script>"
      "window.__playinfo__=" +
      playInfo + "</script><script>window.__BILI_CONFIG__={}</script><script>" +
      "window.__INITIAL_STATE__=" + episodeState + tail;
  EXPECT_EQ(ExtractPageState(episode, EpisodePageMarker),
            (std::vector<Text>{"", playInfo, "{}", episodeState}));

  // The marker of the other kind of page, or a missing end marker: one empty entry.
  EXPECT_EQ(ExtractPageState(episode, VideoPageMarker), std::vector<Text>{""});
  EXPECT_EQ(
      ExtractPageState(withPlayInfo.substr(0, withPlayInfo.size() - tail.size()), VideoPageMarker),
      std::vector<Text>{""});
}

TEST(PageStateTest, StartMarkerNeverMatchesAtATrailByte) {
  const Text state = "{\"a\":1}";
  // The trail byte stands in for the marker's first letter, so the marker is there byte for byte
  // but starts in the middle of a character. This stretch also carries an end marker, so on the
  // longer page below the end must be sought after the real start.
  const Text hidden = kTrailW + Text(EpisodePageMarker).substr(1) + state + ";(function()";
  EXPECT_EQ(ExtractPageState(hidden, EpisodePageMarker), std::vector<Text>{""});
  // The real marker after it is found.
  const Text page =
      hidden + Text(EpisodePageMarker) + "1</script>window.b=" + state + ";(function()";
  EXPECT_EQ(ExtractPageState(page, EpisodePageMarker), (std::vector<Text>{"", state}));
}

TEST(PageStateTest, LargePageStaysLinear) {
  // Megabytes of characters whose trail byte starts both "window." and the marker:
  // a search that restarted its character walk at every candidate would not finish.
  Text page;
  for (int i = 0; i < 1 << 20; ++i) page += kTrailW;
  page += Text(EpisodePageMarker) + "{}</script>";
  // The first run delays the search for the start marker, this one the search for "window." after
  // it. No time is asserted; a quadratic search shows up as a test that hangs.
  for (int i = 0; i < 1 << 18; ++i) page += kTrailW;
  page += "window.x={\"b\":2}" + Text(StateEndMarker);
  const auto states = ExtractPageState(page, EpisodePageMarker);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1], "{\"b\":2}");
}

}  // namespace
}  // namespace bv
