/*
 * Checks, with tables of inputs and expected results, how a cover picture's address is turned into
 * that of the original, which addresses count as the site's pictures, and how the picture type is
 * told from its leading bytes. The tests share no state and call the functions on fixed texts, so
 * nothing is downloaded. In the last one the type found is passed on to give the file extension.
 */
#include "extras/cover_image.h"

#include <gtest/gtest.h>

#include <string>

namespace bv {
namespace {

TEST(CoverImageTest, OriginalAddressTable) {
  struct Case {
    const char* address;
    const char* original;
  };
  // On a picture host the scheme becomes https and everything from the "@" on is cut, whatever
  // follows it: "@100w_100h_1c.png", "@.webp" and "@.avg_color?x=1" all go. Upper case in the host
  // is kept, and surrounding white space is trimmed. For other hosts an address starting with "//"
  // gains "https:", but a full http address stays unchanged, suffix included.
  const Case cases[] = {
      {"http://i1.hdslb.com/bfs/archive/0a1b.jpg", "https://i1.hdslb.com/bfs/archive/0a1b.jpg"},
      {"//i2.hdslb.com/bfs/archive/0a1b.jpg@100w_100h_1c.png",
       "https://i2.hdslb.com/bfs/archive/0a1b.jpg"},
      {"https://i0.hdslb.com/bfs/archive/0a1b.jpg@.webp",
       "https://i0.hdslb.com/bfs/archive/0a1b.jpg"},
      {"https://archive.biliimg.com/bfs/archive/c.jpg@672w_378h_1c_!web-home-common-cover.avif",
       "https://archive.biliimg.com/bfs/archive/c.jpg"},
      {"https://i0.hdslb.com/bfs/archive/a.jpg@.avg_color?x=1",
       "https://i0.hdslb.com/bfs/archive/a.jpg"},
      {"HTTP://I0.HDSLB.COM/bfs/a.jpg@1w", "https://I0.HDSLB.COM/bfs/a.jpg"},
      {"  https://i0.hdslb.com/bfs/a.png\n", "https://i0.hdslb.com/bfs/a.png"},
      // Only /bfs/ pictures of the picture hosts take the suffix.
      {"https://i0.hdslb.com/other/a@b.jpg", "https://i0.hdslb.com/other/a@b.jpg"},
      {"http://example.com/bfs/a.jpg@100w", "http://example.com/bfs/a.jpg@100w"},
      {"//example.com/a.jpg", "https://example.com/a.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginalCoverAddress(c.address), c.original) << c.address;
}

TEST(CoverImageTest, OnlyTheSitesPictureHostsMayBeFetched) {
  // The host is matched without regard to case, the default port 443 may be written out, and a
  // path isn't required.
  for (const char* good :
       {"https://i0.hdslb.com/bfs/archive/a.jpg", "https://archive.biliimg.com/bfs/archive/a.jpg",
        "https://i0.hdslb.com:443/bfs/a.jpg", "https://I1.HDSLB.com/bfs/a.jpg",
        "https://i0.hdslb.com"})
    EXPECT_TRUE(IsSiteImageAddress(good)) << good;
  // "evilhdslb.com" ends in the same letters as the site's domain, so comparing the ending without
  // its dot would let it in. The last row adds another scheme, a numeric host, missing hosts and a
  // host whose first label is empty.
  for (const char* bad :
       {"http://i0.hdslb.com/bfs/a.jpg",          // not https
        "//i0.hdslb.com/bfs/a.jpg",               // not absolute
        "https://hdslb.com/bfs/a.jpg",            // not a picture host
        "https://evilhdslb.com/a.jpg",            // another domain
        "https://i0.hdslb.com.evil.com/a.jpg",    // another domain
        "https://evil.com/#@i0.hdslb.com/",       // the host is evil.com
        "https://evil.com\\@i0.hdslb.com/",       // a backslash in the authority
        "https://user@i0.hdslb.com/a.jpg",        // user info
        "https://i0.hdslb.com:8080/a.jpg",        // another port
        "https://i0.hdslb.com%2eevil.com/a.jpg",  // a percent escape in the host
        "https://x.biliimg.com/bfs/a.jpg",        // only the archive host there
        "https://i0.hdslb.com/a b.jpg",           // a space in the path
        "https://i0.hdslb.com/a.jpg\r\nHost: x",  // a line break
        "file:///etc/passwd", "https://127.0.0.1/a.jpg", "", "https://", "https://.hdslb.com/"})
    EXPECT_FALSE(IsSiteImageAddress(bad)) << bad;
}

TEST(CoverImageTest, TypeFromTheFirstBytes) {
  struct Case {
    // Kept as std::string because signatures contain zero bytes, which would end a plain C string
    // early.
    std::string bytes;
    ImageType type;
    const char* extension;
  };
  // The first four bytes give the box length: 0x1C is 28, made of 8 for the header, 8 for brand
  // and version, and three brands of 4. The literals are split after the length because the "f" of
  // "ftyp" is a hex digit and would be taken into the escape before it.
  const std::string avifBox(
      "\x00\x00\x00\x1C"
      "ftypavif\x00\x00\x00\x00"
      "avifmif1miaf",
      28);
  // The main brand is mif1 and "avif" appears only in the list of compatible brands, which is
  // enough for the type.
  const std::string avifCompatible(
      "\x00\x00\x00\x18"
      "ftypmif1\x00\x00\x00\x00"
      "mif1avif",
      24);
  const std::string mp4(
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00"
      "isomiso2",
      24);
  // "avif" only as the minor version field is not a brand.
  const std::string minorOnly(
      "\x00\x00\x00\x14"
      "ftypmif1"
      "avif"
      "mif1",
      20);
  // The RIFF rows differ in the four letters at offset 8: WEBP is a picture, WAVE is not. Rows
  // with zero bytes inside the part that matters pass an explicit length. Two bytes of a JPEG
  // start are too few to decide, so they give Unknown.
  const Case cases[] = {
      {.bytes = "\xFF\xD8\xFF\xE0\x00\x10JFIF", .type = ImageType::Jpeg, .extension = ".jpg"},
      {.bytes = std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16),
       .type = ImageType::Png,
       .extension = ".png"},
      {.bytes = std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16),
       .type = ImageType::Webp,
       .extension = ".webp"},
      {.bytes = "GIF89a\x01\x00", .type = ImageType::Gif, .extension = ".gif"},
      {.bytes = "GIF87a", .type = ImageType::Gif, .extension = ".gif"},
      {.bytes = avifBox, .type = ImageType::Avif, .extension = ".avif"},
      {.bytes = avifCompatible, .type = ImageType::Avif, .extension = ".avif"},
      {.bytes = mp4, .type = ImageType::Unknown, .extension = ""},
      {.bytes = minorOnly, .type = ImageType::Unknown, .extension = ""},
      {.bytes = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16),
       .type = ImageType::Unknown,
       .extension = ""},
      {.bytes = "<html>", .type = ImageType::Unknown, .extension = ""},
      {.bytes = "\xFF\xD8", .type = ImageType::Unknown, .extension = ""},
      {.bytes = "", .type = ImageType::Unknown, .extension = ""},
  };
  // The extension is asked for with the type just found, so the two functions are checked as a
  // pair; Unknown has an empty extension.
  for (const Case& c : cases) {
    EXPECT_EQ(ImageTypeOf(c.bytes), c.type) << c.extension;
    EXPECT_EQ(ImageExtension(ImageTypeOf(c.bytes)), c.extension);
  }
}

}  // namespace
}  // namespace bv
