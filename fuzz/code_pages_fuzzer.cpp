// Code-page conversions over arbitrary bytes: response bodies arrive as UTF-8 from
// the network, and every text of the program passes through these converters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/code_pages.h"

namespace {

using namespace bv;
using bv::fuzz::HasNul;
using bv::fuzz::IsValidUtf16;
using bv::fuzz::IsValidUtf8;

bool HasZeroUnit(std::u16string_view wide) {
  return wide.find(u'\0') != std::u16string_view::npos;
}

// Text that the converters produced in code page 936 must survive the trip through
// UTF-8 unchanged: it is how titles go out to file names and come back.
void CheckCp936Output(const Text& text) {
  FUZZ_CHECK(!HasNul(text));
  const Text utf8 = AnsiToUtf8(text);
  FUZZ_CHECK(IsValidUtf8(utf8));
  FUZZ_CHECK(!HasNul(utf8));
  FUZZ_CHECK(Utf8ToAnsi(utf8) == text);
  FUZZ_CHECK(TextToWide(utf8, kCodePageUtf8) == TextToWide(text, kCodePage936));
}

void CheckWide(const WideText& wide) {
  FUZZ_CHECK(!HasZeroUnit(wide));
  FUZZ_CHECK(IsValidUtf16(wide));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = bv::fuzz::AsView(data, size);
  const std::string_view upToNul = bytes.substr(0, bytes.find('\0'));

  // The bytes as a UTF-8 body.
  const Text ansi = Utf8ToAnsi(bytes);
  CheckCp936Output(ansi);
  FUZZ_CHECK(Utf8ToAnsi(upToNul) == ansi);  // it ends at the first NUL

  const WideText fromUtf8 = TextToWide(bytes, kCodePageUtf8);
  CheckWide(fromUtf8);
  FUZZ_CHECK(TextToWide(bytes, kCodePage936, false) == fromUtf8);
  const Text utf8Again = WideToText(fromUtf8, kCodePageUtf8);
  FUZZ_CHECK(IsValidUtf8(utf8Again));
  FUZZ_CHECK(!HasNul(utf8Again));
  if (IsValidUtf8(upToNul)) FUZZ_CHECK(utf8Again == upToNul);
  FUZZ_CHECK(WideToText(fromUtf8, kCodePage936) == ansi);

  // The bytes as a system text.
  const Text asUtf8 = AnsiToUtf8(bytes);
  FUZZ_CHECK(IsValidUtf8(asUtf8));
  FUZZ_CHECK(!HasNul(asUtf8));
  const WideText fromAnsi = TextToWide(bytes, kCodePage936);
  CheckWide(fromAnsi);
  FUZZ_CHECK(WideToText(fromAnsi, kCodePageUtf8) == asUtf8);
  CheckCp936Output(Utf8ToAnsi(asUtf8));
  CheckCp936Output(WideToText(fromAnsi, kCodePage936));

  // The bytes as UTF-16 code units, lone surrogates and all.
  WideText units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string_view unitsUpToZero =
      std::u16string_view(units).substr(0, std::u16string_view(units).find(u'\0'));
  const Text wideAsAnsi = WideToText(units, kCodePage936);
  CheckCp936Output(wideAsAnsi);
  FUZZ_CHECK(WideToText(units, kCodePage936, false) == wideAsAnsi);
  FUZZ_CHECK(WideToText(units, kCodePageUtf8, false) == wideAsAnsi);
  const Text wideAsUtf8 = WideToText(units, kCodePageUtf8);
  FUZZ_CHECK(IsValidUtf8(wideAsUtf8));
  FUZZ_CHECK(!HasNul(wideAsUtf8));
  if (IsValidUtf16(unitsUpToZero))
    FUZZ_CHECK(TextToWide(wideAsUtf8, kCodePageUtf8) == WideText(unitsUpToZero));
  return 0;
}
