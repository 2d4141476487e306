// Percent-encoding of titles read from pages, and the decoding that turns them
// back into file names; MD5 names the joined files after the encoded title.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "net/code_pages.h"
#include "util/percent_encoding.h"

using namespace bv;
using bv::fuzz::HasNul;

namespace {

bool IsLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void CheckDigest(std::string_view text) {
  const Text digest = Md5Hex(text);
  FUZZ_CHECK(digest.size() == 32 && IsLowerHex(digest));
  FUZZ_CHECK(Md5Hex(text, false, true) == ToUpperAscii(digest));
  FUZZ_CHECK(Md5Hex(text, false, false, true) == digest.substr(8, 16));
  FUZZ_CHECK(Md5Hex(text, true) == Md5Hex(AnsiToUtf8(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = bv::fuzz::AsView(data, size);

  const Text decoded = PercentDecode(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (!HasNul(text)) FUZZ_CHECK(!HasNul(decoded));
  if (text.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == text);
  FUZZ_CHECK(!HasNul(PercentDecode(text, true)));

  if (!HasNul(text)) {
    for (const bool keepUnreserved : {false, true}) {
      const Text encoded = PercentEncode(text, keepUnreserved);
      FUZZ_CHECK(PercentDecode(encoded) == text);
      // Through UTF-8 and back: whole only for texts that code page 936 can hold.
      const Text viaUtf8 = PercentDecode(PercentEncode(text, keepUnreserved, true), true);
      if (Utf8ToAnsi(AnsiToUtf8(text)) == text) FUZZ_CHECK(viaUtf8 == text);
    }
  }
  CheckDigest(text);
  return 0;
}
