/*
 * Checks the reading of the protobuf bodies that carry danmaku: segments of comments, and the view
 * answer that tells how many segments there are. Bodies are built with the generated classes,
 * serialised and handed to the decoder, whose plain structs are then compared. Error answers in
 * JSON or HTML go through the same functions and must come back as a failure of a fitting kind.
 * The segment count comes from the view if it has one, otherwise from the duration of the video.
 */
#include "extras/danmaku_segment.h"

#include <gtest/gtest.h>

#include <string>

#include "danmaku_newer.pb.h"
#include "extras/danmaku.pb.h"

namespace bv {
namespace {

namespace pb = bvsave::danmaku;

TEST(DanmakuSegmentTest, CommentsComeOutAsTheLibraryWroteThem) {
  pb::DmSegMobileReply reply;
  pb::DanmakuElem* full = reply.add_elems();
  full->set_id(12345678901234567);  // beyond 2^53: a double would make it …568
  full->set_idstr("12345678901234567");
  full->set_progress(490191);
  full->set_mode(5);
  full->set_fontsize(36);
  full->set_color(0xFE0302);
  full->set_midhash("0a1b2c3d");
  full->set_content("顶部 🎬");
  full->set_ctime(1584268892);
  full->set_weight(10);
  full->set_pool(1);
  full->set_attr(4);
  // A comment with every field at its zero value: proto3 leaves them all out.
  reply.add_elems()->set_content("zero");
  // No idstr is set, so the id has to come from the number. This one is the first integer a double
  // cannot hold; it would come back ending in 992.
  pb::DanmakuElem* numberOnly = reply.add_elems();
  numberOnly->set_id(9007199254740993);  // 2^53 + 1
  // A time before the start of the video is expected to be read as 0.
  numberOnly->set_progress(-20);
  numberOnly->set_mode(2);
  numberOnly->set_content("old scroll");
  reply.set_state(0);
  reply.mutable_ai_flag()->add_dm_flags()->set_dmid(12345678901234567);

  const Result<std::vector<DanmakuComment>> comments =
      DecodeDanmakuSegment(reply.SerializeAsString());
  ASSERT_TRUE(comments.has_value()) << comments.error().message;
  ASSERT_EQ(comments->size(), 3u);
  const DanmakuComment& a = (*comments)[0];
  EXPECT_EQ(a.id, "12345678901234567");
  EXPECT_EQ(a.progressMs, 490191);
  EXPECT_EQ(a.mode, 5);
  EXPECT_EQ(a.fontSize, 36);
  EXPECT_EQ(a.color, 0xFE0302u);
  EXPECT_EQ(a.content, "顶部 🎬");
  EXPECT_EQ(a.sentAt, 1584268892);
  EXPECT_EQ(a.weight, 10);
  EXPECT_EQ(a.pool, 1);

  const DanmakuComment& zero = (*comments)[1];
  // Neither form of the id was sent, so it stays empty and does not become "0".
  EXPECT_EQ(zero.id, "");
  EXPECT_EQ(zero.progressMs, 0);
  EXPECT_EQ(zero.mode, 1);  // 0 reads as scrolling
  // In proto3 a plain field that is absent reads the same as 0, and text of size 0 could not be
  // seen, so the normal size takes its place. Colour gets no such default, since 0 is a real
  // colour.
  EXPECT_EQ(zero.fontSize, 25);
  EXPECT_EQ(zero.color, 0u);  // black, as sent
  EXPECT_EQ(zero.pool, 0);
  EXPECT_EQ(zero.weight, 0);

  EXPECT_EQ((*comments)[2].id, "9007199254740993");
  EXPECT_EQ((*comments)[2].progressMs, 0);
  EXPECT_EQ((*comments)[2].mode, 2);
}

TEST(DanmakuSegmentTest, FieldsTheProgramDoesNotKnowAreSkipped) {
  pb::DanmakuAIFlag flags;
  flags.add_dm_flags()->set_flag(3);
  pb::newer::DmSegMobileReply reply;
  // On the wire a nested message and a string look alike, a length followed by bytes, so the
  // serialised flags can be put in as a string.
  reply.set_ai_flag(flags.SerializeAsString());
  reply.add_colorful_src("https://i0.hdslb.com/bfs/dm/x.png");
  pb::newer::DanmakuElem* elem = reply.add_elems();
  elem->set_idstr("123456789012345678");
  elem->set_progress(1500);
  elem->set_content("newer");
  elem->set_animation("{\"x\":1}");
  elem->set_extra_number(-1);
  elem->add_colorful_src("a");
  elem->add_colorful_src("b");
  elem->set_color(0xFFFFFF);
  reply.add_elems()->set_content("second");

  const auto comments = DecodeDanmakuSegment(reply.SerializeAsString());
  ASSERT_TRUE(comments.has_value()) << comments.error().message;
  ASSERT_EQ(comments->size(), 2u);
  EXPECT_EQ((*comments)[0].id, "123456789012345678");
  EXPECT_EQ((*comments)[0].progressMs, 1500);
  EXPECT_EQ((*comments)[0].content, "newer");
  EXPECT_EQ((*comments)[0].color, 0xFFFFFFu);
  EXPECT_EQ((*comments)[1].content, "second");
}

TEST(DanmakuSegmentTest, OneBrokenTextDoesNotCostTheSegment) {
  pb::DmSegMobileReply reply;
  // E4 B8 starts a three-byte character that is never finished, and FF does not occur in UTF-8:
  // each spot becomes one U+FFFD. The control character goes without a replacement, which leaves
  // two spaces in a row.
  reply.add_elems()->set_content("bad \xE4\xB8 cut \xFF, control \x01 gone");
  reply.add_elems()->set_content("fine");
  const auto comments = DecodeDanmakuSegment(reply.SerializeAsString());
  ASSERT_TRUE(comments.has_value()) << comments.error().message;
  ASSERT_EQ(comments->size(), 2u);
  EXPECT_EQ((*comments)[0].content, "bad \xEF\xBF\xBD cut \xEF\xBF\xBD, control  gone");
  EXPECT_EQ((*comments)[1].content, "fine");
}

TEST(DanmakuSegmentTest, EmptyErrorAndDamagedBodies) {
  // Zero bytes are a valid protobuf message with no fields, so this is a segment without comments
  // and not an error.
  const auto empty = DecodeDanmakuSegment("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // An error answer is JSON in place of protobuf. Its code selects the failure kind and is also
  // appended to the site's message.
  const auto login = DecodeDanmakuSegment(R"({"code":-101,"message":"账号未登录","ttl":1})");
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().kind, FailureKind::Login);
  EXPECT_EQ(login.error().message, "账号未登录 (code -101)");

  const auto blocked = DecodeDanmakuSegment("<html><body>412</body></html>");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind, FailureKind::RiskControl);

  pb::DmSegMobileReply reply;
  // The text is announced by its length of 300. With the last 10 bytes cut off, that length points
  // past the end, so the damage is noticed.
  reply.add_elems()->set_content(std::string(300, 'x'));
  const std::string whole = reply.SerializeAsString();
  const auto cut = DecodeDanmakuSegment(whole.substr(0, whole.size() - 10));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().kind, FailureKind::Site);
  // Each byte has its continuation bit set, so the first field tag never ends.
  EXPECT_FALSE(DecodeDanmakuSegment("\xFF\xFF\xFF\xFF").has_value());
}

TEST(DanmakuSegmentTest, TheViewAnswerGivesTheSegmentCount) {
  pb::DmWebViewReply view;
  view.set_state(1);
  view.mutable_dm_sge()->set_page_size(360000);
  view.mutable_dm_sge()->set_total(3);
  view.set_count(12345);
  const Result<DanmakuView> read = ReadDanmakuView(view.SerializeAsString());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->segmentMs, 360000);
  EXPECT_EQ(read->segmentCount, 3);
  EXPECT_EQ(read->total, 12345);
  // The count in the view wins over the duration: 60 seconds alone would give 1.
  EXPECT_EQ(DanmakuSegmentCount(&*read, 60'000), 3);

  EXPECT_EQ(ReadDanmakuView(R"({"code":-352,"message":"风控校验失败"})").error().kind,
            FailureKind::RiskControl);

  // Segments last 360'000 ms and a started one counts in full: 6'709'000 / 360'000 is 18.6, so 19.
  // The result stays between 1 and 1000, also for a negative duration and for INT64_MAX, where
  // rounding up by adding first would overflow.
  struct Case {
    std::int64_t durationMs;
    std::int64_t segments;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{360'000, 1}, Case{360'001, 2},
                       Case{6'709'000, 19}, Case{-5, 1}, Case{INT64_MAX, 1000}}) {
    EXPECT_EQ(DanmakuSegmentCount(nullptr, c.durationMs), c.segments) << c.durationMs;
    const DanmakuView none;  // a view without a layout
    EXPECT_EQ(DanmakuSegmentCount(&none, c.durationMs), c.segments) << c.durationMs;
  }
  DanmakuView wild;
  // The upper limit holds for a count taken from the view as well.
  wild.segmentCount = 1'000'000;
  EXPECT_EQ(DanmakuSegmentCount(&wild, 60'000), 1000);
}

}  // namespace
}  // namespace bv
