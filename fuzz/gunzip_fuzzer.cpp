// Gunzip over bytes from the network: arbitrary input, and streams this target
// compresses itself to check that nothing is lost and damage stops cleanly. Every
// answer must be the one zlib alone gives when inflating piece by piece, which a
// whole stream read in one call must not change.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/gzip.h"

namespace {

// A gzip stream of `content`, made with zlib directly.
std::string Compress(std::string_view content, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

// zlib alone, 8192 bytes at a time: what Gunzip gives, damage and limits included.
std::string ZlibGunzip(std::string_view compressed, std::size_t maxOutput) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::string result;
  unsigned char output[8192];
  std::size_t position = 0;
  while (true) {
    const std::size_t piece = std::min<std::size_t>(8192, compressed.size() - position);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + position));
    stream.avail_in = static_cast<uInt>(piece);
    stream.next_out = output;
    stream.avail_out = sizeof output;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t consumed = piece - stream.avail_in;
    const std::size_t produced = sizeof output - stream.avail_out;
    if (produced > maxOutput - result.size()) {
      result.clear();
      break;
    }
    result.append(reinterpret_cast<const char*>(output), produced);
    position += consumed;
    if (status != Z_OK || (consumed == 0 && produced == 0)) break;
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const bv::Bytes whole = bv::Gunzip(input);
  FUZZ_CHECK(whole == ZlibGunzip(input, bv::kMaxInflatedBytes));
  if (size == 0) return 0;
  // Within a bound the content is whole; beyond it there is nothing at all.
  if (whole.size() < bv::kMaxInflatedBytes) {
    const std::size_t bound = std::size_t{data[0]} * 64;
    FUZZ_CHECK(bv::Gunzip(input, bound) == (whole.size() <= bound ? whole : bv::Bytes()));
  }

  // The input as the content of a stream: the whole content comes back, and a stream
  // cut short gives a beginning of it.
  const std::string stream = Compress(input, data[0] % 10);
  FUZZ_CHECK(!stream.empty());
  FUZZ_CHECK(bv::Gunzip(stream) == input);
  const std::size_t cut = stream.size() * data[size - 1] / 256;
  const bv::Bytes partial = bv::Gunzip(std::string_view(stream).substr(0, cut));
  FUZZ_CHECK(input.starts_with(partial));
  // Whatever follows the end of the stream is not read.
  FUZZ_CHECK(bv::Gunzip(stream + std::string(input)) == input);
  // A damaged byte (the trailer's stated size and checksum included) gives what
  // zlib gives.
  std::string damaged = stream;
  damaged[std::size_t{data[0]} * 257 % damaged.size()] ^= static_cast<char>(data[size - 1] | 1);
  FUZZ_CHECK(bv::Gunzip(damaged) == ZlibGunzip(damaged, bv::kMaxInflatedBytes));
  const std::size_t bound = input.size() / 2;
  FUZZ_CHECK(bv::Gunzip(damaged, bound) == ZlibGunzip(damaged, bound));
  return 0;
}
