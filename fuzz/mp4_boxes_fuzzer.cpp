// The check that an MP4 ffmpeg wrote is whole: whatever the bytes, it reads only
// inside them, ends, and never takes a file cut short for a whole one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "download/mp4_check.h"
#include "fuzz_support.h"

using namespace bv;

namespace {

bool Whole(std::string_view bytes) {
  return IsWholeMp4(
      [bytes](std::int64_t offset, std::size_t length, char* into) {
        FUZZ_CHECK(offset >= 0 && static_cast<std::size_t>(offset) + length <= bytes.size());
        std::memcpy(into, bytes.data() + offset, length);
        return true;
      },
      static_cast<std::int64_t>(bytes.size()));
}

// Whether the chain of boxes ends in one that runs "to the end": only then may
// the file lose bytes at its end and still read as whole.
bool EndsInOpenBox(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    std::uint64_t length = (std::uint64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (length == 0) return true;
    if (length == 1) {
      if (offset + 16 > bytes.size()) return false;
      length = 0;
      for (int i = 8; i < 16; ++i) length = (length << 8) | p[i];
    }
    if (length < 8 || length > bytes.size() - offset) return false;
    offset += static_cast<std::size_t>(length);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = bv::fuzz::AsView(data, size);
  const bool whole = Whole(bytes);
  FUZZ_CHECK(Whole(bytes) == whole);
  if (whole) {
    FUZZ_CHECK(bytes.size() >= 16 && bytes.substr(4, 4) == "ftyp");
    if (!EndsInOpenBox(bytes)) FUZZ_CHECK(!Whole(bytes.substr(0, bytes.size() - 1)));
  }
  return 0;
}
