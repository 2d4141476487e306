/*
 * Checks the reading of danmaku lists in XML, which may arrive plain or compressed in three ways.
 * One sample list is packed in each form and must give the same comments, with unreadable entries
 * left out. Further tests cover the size limit on unpacked data, lists cut off at different
 * levels, and bodies that are not lists at all, which must fail with a fitting kind.
 */
#include "extras/danmaku_xml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace bv {
namespace {

// `content` deflated with the given window bits: -15 raw, 15 zlib, 31 gzip.
std::string Deflate(std::string_view content, int windowBits) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the largest size these settings can produce, so one deflate call with
  // Z_FINISH is enough to end the stream. It has to come after deflateInit2, whose settings it
  // uses.
  std::string out(deflateBound(&stream, content.size()), '\0');
  // The cast is needed because next_in is not const by default; deflate does not write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A list as the site sends it: header elements, then one <d> per comment; one
// comment with the old eight fields, one with a control character the site let
// through, and two whose "p" cannot be read.
const std::string kList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>"
    "<chatid>654321</chatid><mission>0</mission><maxlimit>1500</maxlimit><state>0</state>"
    "<real_name>0</real_name><source>e-r</source>"
    "<d p=\"490.19100,1,25,16777215,1584268892,0,0a1b2c3d,12345678901234567,10\">第一条</d>"
    "<d p=\"0.0685,5,36,16646914,1584268893,1,ffffffff,12345678901234568\">old &amp; "
    "&lt;top&gt;</d>"
    "<d p=\"3.5,4,18,0,1,0,a,99,0\">ctrl\x01"
    "char&#x1;s\x0B</d>"
    "<d p=\"1.0,1,25\">too few fields</d>"
    "<d p=\"x,1,25,0,0,0,a,1,0\">bad time</d>"
    "<d>no p</d>"
    "</i>";

// Three of the six <d> elements can be read. Their "p" holds, in order, seconds, mode, size,
// colour, sending time, pool, a field not checked here, id and weight. The function returns void
// because ASSERT_* needs that.
void ExpectTheList(const Result<DanmakuXml>& list, const char* form) {
  ASSERT_TRUE(list.has_value()) << form << ": " << list.error().message;
  EXPECT_FALSE(list->cutShort) << form;
  ASSERT_EQ(list->comments.size(), 3u) << form;
  const DanmakuComment& a = list->comments[0];
  EXPECT_EQ(a.progressMs, 490191) << form;
  EXPECT_EQ(a.mode, 1);
  EXPECT_EQ(a.fontSize, 25);
  EXPECT_EQ(a.color, 0xFFFFFFu);
  EXPECT_EQ(a.sentAt, 1584268892);
  EXPECT_EQ(a.pool, 0);
  EXPECT_EQ(a.id, "12345678901234567");
  EXPECT_EQ(a.weight, 10);
  EXPECT_EQ(a.content, "第一条");
  const DanmakuComment& b = list->comments[1];
  EXPECT_EQ(b.progressMs, 69);  // 68.5 ms, from the digits
  EXPECT_EQ(b.mode, 5);
  // The list has the colour in decimal: 254 * 65536 + 3 * 256 + 2 = 16646914.
  EXPECT_EQ(b.color, 0xFE0302u);
  EXPECT_EQ(b.id, "12345678901234568");
  // The old form ends after the id, so the weight falls back to 0.
  EXPECT_EQ(b.weight, 0);
  EXPECT_EQ(b.pool, 1);
  EXPECT_EQ(b.content, "old & <top>");
  // The raw bytes 01 and 0B and the reference &#x1; are all gone from the text. XML 1.0 allows
  // none of them, so a strict parser would stop at this comment.
  EXPECT_EQ(list->comments[2].content, "ctrlchars");
  EXPECT_EQ(list->comments[2].fontSize, 18);
}

TEST(DanmakuXmlTest, EveryCompressedFormReadsTheSame) {
  ExpectTheList(ReadDanmakuXml(kList), "plain");
  ExpectTheList(ReadDanmakuXml(Deflate(kList, -MAX_WBITS)), "raw deflate");
  ExpectTheList(ReadDanmakuXml(Deflate(kList, MAX_WBITS)), "zlib");
  ExpectTheList(ReadDanmakuXml(Deflate(kList, 16 + MAX_WBITS)), "gzip");
  // XML wants its declaration at the very start of the document, so the BOM and the line break
  // before it must not get in the way.
  ExpectTheList(ReadDanmakuXml("\xEF\xBB\xBF\r\n" + kList), "plain with a BOM");
}

TEST(DanmakuXmlTest, BombsAreRefusedBeforeTheyFillMemory) {
  // 40 MiB of one byte deflates to about 40 KiB.
  const std::string bomb = Deflate(std::string(40u << 20, '<'), -MAX_WBITS);
  // The body itself is small, so the refusal has to come from the size it unpacks to.
  ASSERT_LT(bomb.size(), 100'000u);
  const auto refused = ReadDanmakuXml(bomb);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, FailureKind::Site);
  EXPECT_NE(refused.error().message.find("32 MiB"), std::string::npos);

  // The limit is inclusive: 2000 bytes pass at 2000 and fail at 1999.
  EXPECT_FALSE(InflateDanmakuBody(Deflate(std::string(2000, 'a'), MAX_WBITS), 1999).has_value());
  EXPECT_EQ(InflateDanmakuBody(Deflate(std::string(2000, 'a'), MAX_WBITS), 2000).value(),
            std::string(2000, 'a'));
  // A body that is not compressed is held to the limit too, here 3004 bytes against 2000.
  EXPECT_FALSE(InflateDanmakuBody(std::string(3000, ' ') + "<i/>", 2000).has_value());
}

TEST(DanmakuXmlTest, DamagedAndForeignBodies) {
  // A compressed stream that ends early is refused as a whole, unlike the plain XML cut short
  // below.
  const std::string raw = Deflate(kList, -MAX_WBITS);
  const auto cutStream = ReadDanmakuXml(raw.substr(0, raw.size() / 2));
  ASSERT_FALSE(cutStream.has_value());
  EXPECT_EQ(cutStream.error().kind, FailureKind::Site);

  // An answer cut inside the XML keeps the comments before the cut, and says so.
  const auto cutXml = ReadDanmakuXml(kList.substr(0, kList.find("<d p=\"3.5")));
  ASSERT_TRUE(cutXml.has_value()) << cutXml.error().message;
  EXPECT_TRUE(cutXml->cutShort);
  EXPECT_EQ(cutXml->comments.size(), 2u);

  // The root element without any <d> is a valid list with no comments.
  const auto empty = ReadDanmakuXml("<?xml version=\"1.0\"?><i><state>0</state></i>");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->comments.empty());

  struct Case {
    std::string body;
    FailureKind kind;
  };
  // JSON and HTML answers are recognised and sorted by what they report. The <root> case holds a
  // readable comment, but the list has to be inside <i>.
  const Case cases[] = {
      {R"({"code":-404,"message":"啥都木有"})", FailureKind::NotFound},
      {"<!DOCTYPE html><html><head><title>验证码</title></head></html>", FailureKind::RiskControl},
      {"<root><d p=\"1,1,25,0,0,0,a,1\">x</d></root>", FailureKind::Site},
      {"", FailureKind::Site},
      {"\x01\x02\x03 not compressed", FailureKind::Site},
  };
  for (const Case& c : cases) {
    const auto list = ReadDanmakuXml(c.body);
    ASSERT_FALSE(list.has_value()) << c.body;
    EXPECT_EQ(list.error().kind, c.kind) << c.body << ": " << list.error().message;
  }
}

}  // namespace
}  // namespace bv
