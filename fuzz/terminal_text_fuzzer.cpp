// PrintableText over any site text on its way to the terminal: what comes out is
// well-formed UTF-8 without a control character (but the line breaks and tabs it is
// told to keep), no longer than what went in, and stays as it is when cleaned again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/terminal_text.h"
#include "fuzz_support.h"

namespace {

using bv::cli::LineBreaks;
using bv::cli::PrintableText;

void Check(std::string_view input, LineBreaks breaks) {
  const std::string out = PrintableText(input, breaks);
  FUZZ_CHECK(out.size() <= input.size());
  FUZZ_CHECK(bv::fuzz::IsValidUtf8(out));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    const bool kept = breaks == LineBreaks::Keep && (byte == '\n' || byte == '\t');
    FUZZ_CHECK(byte >= 0x20 || kept);
    FUZZ_CHECK(byte != 0x7F);
    // U+0080 .. U+009F are C2 80 .. C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < out.size())
      FUZZ_CHECK(static_cast<unsigned char>(out[i + 1]) > 0x9F);
  }
  FUZZ_CHECK(PrintableText(out, breaks) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  Check(input, LineBreaks::AsSpaces);
  Check(input, LineBreaks::Keep);
  return 0;
}
