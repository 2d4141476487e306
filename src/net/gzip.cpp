#include "net/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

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

}  // namespace

Bytes Gunzip(std::string_view compressed, std::size_t maxOutput) {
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
