// Gunzip over bytes from the network: arbitrary input, and streams this target
// compresses itself to check that nothing is lost and damage stops cleanly.

#include <zlib.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const bv::Bytes whole = bv::Gunzip(input);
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
  return 0;
}
