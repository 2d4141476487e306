#include "test_gzip.h"

#include <zlib.h>

#include <cstdint>

namespace bv::test {
namespace {

class Deflater {
 public:
  // 16 + MAX_WBITS: a gzip header and trailer instead of the zlib ones.
  Deflater()
      : ready_(deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                            Z_DEFAULT_STRATEGY) == Z_OK) {}
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_;
};

// Everything deflate makes of `data` with `flush`.
std::string DeflateSome(z_stream& stream, std::string_view data, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  char buffer[65536];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    if (deflate(&stream, flush) == Z_STREAM_ERROR) return {};
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0 || stream.avail_in != 0);
  return out;
}

void AppendLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string GzipOfZeros(std::uint64_t mebibytes) {
  constexpr std::size_t kBlock = 1 << 20;
  if (mebibytes < 2) return GzipCompress(std::string(mebibytes * kBlock, '\0'));
  Deflater deflater;
  if (!deflater.ready()) return {};
  const std::string zeros(kBlock, '\0');
  // Each flush ends a deflate block on a byte boundary. The second block only
  // copies from the zeros before it, so it stands for any further MiB as well.
  const std::string first = DeflateSome(deflater.stream(), zeros, Z_SYNC_FLUSH);
  const std::string next = DeflateSome(deflater.stream(), zeros, Z_SYNC_FLUSH);
  std::string end = DeflateSome(deflater.stream(), {}, Z_FINISH);
  if (first.empty() || next.empty() || end.size() < 8) return {};
  end.resize(end.size() - 8);  // the trailer of two MiB; the whole one follows

  const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
  uLong crc = blockCrc;
  std::string out = first;
  out.reserve(first.size() + next.size() * mebibytes + end.size() + 8);
  for (std::uint64_t i = 1; i < mebibytes; ++i) {
    out += next;
    crc = crc32_combine(crc, blockCrc, kBlock);
  }
  out += end;
  AppendLittleEndian(out, static_cast<std::uint32_t>(crc));
  AppendLittleEndian(out, static_cast<std::uint32_t>(mebibytes * kBlock));
  return out;
}

std::string GzipCompress(std::string_view data) {
  Deflater deflater;
  if (!deflater.ready()) return {};
  z_stream& stream = deflater.stream();
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace bv::test
