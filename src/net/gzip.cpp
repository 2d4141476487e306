#include "net/gzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace bv {
namespace {

constexpr std::size_t kPieceSize = 8192;

// Owns one zlib inflate stream set up for gzip (RFC 1952) input only.
class GzipInflater {
 public:
  GzipInflater() { ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  ~GzipInflater() {
    if (ready_) inflateEnd(&stream_);
  }
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// The gzip header's flag for a header checksum, and the reserved flag bits.
constexpr unsigned char kHeaderCrcFlag = 0x02;
constexpr unsigned char kReservedFlags = 0xE0;
constexpr std::size_t kSmallestGzip = 18;  // 10 bytes of header, 8 of trailer

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};

// The whole first member in one call, into a buffer of the size its trailer
// states: a page's stream in a fraction of the instructions zlib takes. Nothing
// whenever the answer could differ from zlib's piecewise one (damage, a trailer
// that is not the first member's, a header checksum, which only zlib checks, or
// a size beyond `maxOutput`): the caller then takes zlib's way.
std::optional<Bytes> GunzipWhole(std::string_view compressed, std::size_t maxOutput) {
  if (compressed.size() < kSmallestGzip) return std::nullopt;
  const auto flags = static_cast<unsigned char>(compressed[3]);
  if ((flags & (kHeaderCrcFlag | kReservedFlags)) != 0) return std::nullopt;
  std::uint32_t statedSize = 0;
  for (std::size_t i = 0; i < 4; ++i)
    statedSize |= std::uint32_t{static_cast<unsigned char>(compressed[compressed.size() - 4 + i])}
                  << (8 * i);
  if (statedSize == 0 || statedSize > maxOutput) return std::nullopt;
  const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  Bytes out(statedSize, '\0');
  std::size_t consumed = 0, produced = 0;
  const libdeflate_result result =
      libdeflate_gzip_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                    out.data(), out.size(), &consumed, &produced);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace

Bytes Gunzip(std::string_view compressed, std::size_t maxOutput) {
  if (auto whole = GunzipWhole(compressed, maxOutput)) return std::move(*whole);
  Bytes result;
  GzipInflater inflater;
  if (!inflater.ready()) return result;
  z_stream& stream = inflater.stream();

  std::array<unsigned char, kPieceSize> output;
  std::size_t position = 0;
  while (true) {
    const std::size_t piece = std::min(kPieceSize, compressed.size() - position);
    // zlib never writes through next_in; the cast only satisfies its older API.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + position));
    stream.avail_in = static_cast<uInt>(piece);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());

    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t consumed = piece - stream.avail_in;
    const std::size_t produced = output.size() - stream.avail_out;
    if (produced > maxOutput - result.size()) return {};
    result.append(reinterpret_cast<const char*>(output.data()), produced);
    position += consumed;

    // Z_STREAM_END ends a whole stream; anything else but Z_OK is damage or an input
    // that ran out. A call that moves nothing would only repeat itself.
    if (status != Z_OK || (consumed == 0 && produced == 0)) break;
  }
  return result;
}

}  // namespace bv
