#include "test_gzip.h"

#include <zlib.h>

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

}  // namespace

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
