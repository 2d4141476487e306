/*
 * Builds a one-colour PNG in memory: the raw rows are compressed with zlib and wrapped, after the
 * PNG signature, in the chunks IHDR, IDAT and IEND. AppendChunk frames each chunk and uses
 * AppendBigEndian for its length and checksum; MakePng uses the same helper for the two
 * dimensions.
 */
#include "test_images.h"

#include <zlib.h>

#include <vector>

namespace bv::test {
namespace {

void AppendBigEndian(std::string& out, std::uint32_t value) {
  // The cast keeps the low byte of each shifted value, so 320 goes out as 00 00 01 40.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void AppendChunk(std::string& out, const char (&type)[5], const std::string& data) {
  AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  // The checksum covers type and data but not the length, hence the joined string.
  const auto crc =
      crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string MakePng(int width, int height, std::uint8_t red, std::uint8_t green,
                    std::uint8_t blue) {
  std::string header;
  AppendBigEndian(header, static_cast<std::uint32_t>(width));
  AppendBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string{8, 2, 0, 0, 0};  // 8 bits per channel, RGB, no interlace

  // Each row: filter type 0, then the pixels.
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < width; ++x) {
      rows.push_back(static_cast<char>(red));
      rows.push_back(static_cast<char>(green));
      rows.push_back(static_cast<char>(blue));
    }
  }
  // The worst-case size at first; compress() overwrites it with the real length, which cuts the
  // IDAT data below.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<Bytef> packed(packedSize);
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));

  std::string png = "\x89PNG\r\n\x1a\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace bv::test
