#include "net/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "test_gzip.h"

namespace bv {
namespace {

// A complete gzip stream (RFC 1952) of `content`.
Bytes GzipCompress(std::string_view content) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  Bytes out(deflateBound(&stream, content.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes RandomBytes(std::size_t size) {
  std::mt19937 generator(12345);
  Bytes bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
  return bytes;
}

Bytes PageLikeText(std::size_t size) {
  Bytes text;
  for (int i = 0; text.size() < size; ++i)
    text += "<div class=\"item\" data-id=\"" + std::to_string(i * 7919 % 100003) +
            "\">\xD6\xD0</div>\n";
  text.resize(size);
  return text;
}

TEST(GunzipTest, WholeStreamsComeBackComplete) {
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case cases[] = {
      {"empty content", ""},
      {"one piece", "hello"},
      {"more than one output buffer", PageLikeText(8193)},
      {"over 64 KiB of page text", PageLikeText(300 * 1024)},
      // One small input piece that expands into hundreds of output buffers.
      {"highly compressible", Bytes(2 * 1024 * 1024, 'a')},
      // Input larger than one piece, output not much larger.
      {"incompressible", RandomBytes(100 * 1024)},
  };
  for (const auto& c : cases) {
    const Bytes compressed = GzipCompress(c.content);
    EXPECT_EQ(Gunzip(compressed), c.content) << c.name;
  }
}

TEST(GunzipTest, DamagedInputGivesWhatCameBeforeTheDamage) {
  const Bytes content = RandomBytes(100 * 1024);
  const Bytes compressed = GzipCompress(content);

  EXPECT_EQ(Gunzip(""), "");
  EXPECT_EQ(Gunzip("plain text, not gzip"), "");
  EXPECT_EQ(Gunzip(Bytes(20000, '\0')), "");
  EXPECT_EQ(Gunzip(compressed.substr(0, 5)), "");  // cut inside the gzip header

  Bytes badMagic = compressed;
  badMagic[0] = 'x';
  EXPECT_EQ(Gunzip(badMagic), "");

  const Bytes truncated = Gunzip(compressed.substr(0, compressed.size() / 2));
  EXPECT_FALSE(truncated.empty());
  EXPECT_LT(truncated.size(), content.size());
  EXPECT_EQ(truncated, content.substr(0, truncated.size()));

  // A wrong checksum is only noticed after all content has been written.
  Bytes badChecksum = compressed;
  badChecksum[badChecksum.size() - 8] ^= 0x01;
  EXPECT_EQ(Gunzip(badChecksum), content);

  // The stream ends where its trailer ends; what follows is not looked at.
  EXPECT_EQ(Gunzip(compressed + "trailing garbage" + Bytes(10000, '\x1F')), content);
}

// Inflating is bounded: content beyond the bound gives nothing (a cut page must
// not pass for a whole one), and a small forged stream never grows past it.
TEST(GunzipTest, ContentBeyondTheBoundGivesNothing) {
  const Bytes content = PageLikeText(100000);
  const Bytes compressed = GzipCompress(content);
  struct Case {
    const char* name;
    std::size_t bound;
    bool whole;
  };
  const Case cases[] = {
      {.name = "well within", .bound = 1 << 20, .whole = true},
      {.name = "exactly the content", .bound = content.size(), .whole = true},
      {.name = "one byte short", .bound = content.size() - 1, .whole = false},
      {.name = "less than one piece", .bound = 100, .whole = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gunzip(compressed, c.bound), c.whole ? content : Bytes());
  }
  // The default bound, against a valid stream of a thousand times its size.
  const std::string bomb = test::GzipOfZeros(2 * (kMaxInflatedBytes >> 20));
  ASSERT_LT(bomb.size(), kMaxInflatedBytes / 500);
  EXPECT_EQ(Gunzip(bomb), Bytes());
  EXPECT_EQ(Gunzip(bomb, 2 * kMaxInflatedBytes), Bytes(2 * kMaxInflatedBytes, '\0'));
}

// A stream whose trailer or header could mislead a reader of whole buffers still
// answers as zlib reads it piece by piece.
TEST(GunzipTest, MisleadingTrailersAndHeadersAnswerAsBefore) {
  const Bytes content = PageLikeText(50000);
  const Bytes compressed = GzipCompress(content);
  const auto withStatedSize = [&](std::uint32_t size) {
    Bytes out = compressed;
    for (std::size_t i = 0; i < 4; ++i)
      out[out.size() - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return out;
  };
  // A header checksum (flag FHCRC) that does not match the header: zlib refuses it.
  Bytes badHeaderCrc = compressed.substr(0, 10) + Bytes(2, '\0') + compressed.substr(10);
  badHeaderCrc[3] = static_cast<char>(badHeaderCrc[3] | 0x02);
  const auto size = static_cast<std::uint32_t>(content.size());
  const struct {
    const char* name;
    Bytes stream;
    Bytes expected;
  } cases[] = {
      {"stated size too small", withStatedSize(size - 1), content},
      {"stated size too large", withStatedSize(size + 100), content},
      {"stated size zero", withStatedSize(0), content},
      {"stated size beyond the bound", withStatedSize(0xFFFFFFFF), content},
      {"a second member follows", compressed + GzipCompress("second"), content},
      {"header checksum that does not match", badHeaderCrc, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Gunzip(c.stream), c.expected) << c.name;
}

}  // namespace
}  // namespace bv
