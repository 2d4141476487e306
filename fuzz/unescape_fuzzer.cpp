// UnescapeText over texts read from page states (cover addresses and the like),
// and over texts this target escapes itself in every form the unescaping knows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/unescape.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

using namespace bv;
using bv::fuzz::HasNul;

namespace {

// A text that code page 936 reads and writes back unchanged.
bool IsWholeCp936(std::string_view text) {
  return !HasNul(text) && WideToText(TextToWide(text)) == text;
}

// Every code unit of the text as an escape sequence; `form` picks among \uXXXX,
// %uXXXX, %XX, \xXX and octal, the last three only where they fit. Escapes that the
// string literal resolves are not used for "%", which the unescape step that
// follows would read again.
Text EscapeAll(std::string_view text, unsigned form) {
  Text escaped;
  char buffer[16];
  for (const char16_t unit : TextToWide(text)) {
    const unsigned kind = unit < 0x100 ? form++ % 5 : form++ % 2;
    if (unit == u'%' && kind >= 3) {
      std::snprintf(buffer, sizeof buffer, "%%25");
    } else if (kind == 0) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
    } else if (kind == 1) {
      std::snprintf(buffer, sizeof buffer, "%%u%04X", static_cast<unsigned>(unit));
    } else if (kind == 2) {
      std::snprintf(buffer, sizeof buffer, "%%%02x", static_cast<unsigned>(unit));
    } else if (kind == 3) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(unit));
    } else {
      std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(unit));
    }
    escaped += buffer;
  }
  return escaped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = bv::fuzz::AsView(data, size);
  const Text unescaped = UnescapeText(text);
  FUZZ_CHECK(!HasNul(unescaped));
  if (!IsWholeCp936(text)) return 0;

  // Nothing to unescape: the text comes back as it is.
  const Text& quote = Texts().rightSingleQuote;
  const bool hasPlaceholder = ContainsText(text, quote) || ContainsText(text, "{$}");
  if (!hasPlaceholder && text.find_first_of("\\%\r\n") == std::string_view::npos)
    FUZZ_CHECK(unescaped == text);

  // Every character escaped comes back as that character.
  if (!hasPlaceholder) FUZZ_CHECK(UnescapeText(EscapeAll(text, size == 0 ? 0 : data[0])) == text);
  return 0;
}
