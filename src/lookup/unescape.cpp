#include "lookup/unescape.h"

#include <optional>

#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv {
namespace {

// Stands in for CR LF while the text is a string literal, where a line break is
// not allowed.
constexpr std::string_view kLineBreakPlaceholder = "{$}";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of `count` hexadecimal digits at `pos`, or -1 when any is missing.
long HexRun(std::u16string_view text, std::size_t pos, std::size_t count) {
  if (pos > text.size() || text.size() - pos < count) return -1;
  long value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = HexValue(text[pos + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsLineTerminator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool IsOctal(char16_t c) {
  return c >= u'0' && c <= u'7';
}

// The value of the text read as the body of a single-quoted script string literal,
// with the octal escapes of older script engines; nothing when the literal would
// not compile (a line terminator inside it, a trailing backslash that escapes the
// closing quote, or a \x or \u escape without its digits).
std::optional<std::u16string> EvaluateStringLiteral(std::u16string_view body) {
  std::u16string value;
  value.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char16_t c = body[i];
    if (IsLineTerminator(c)) return std::nullopt;
    if (c != u'\\') {
      value.push_back(c);
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    const char16_t e = body[i];
    switch (e) {
      case u'n':
        value.push_back(u'\n');
        break;
      case u't':
        value.push_back(u'\t');
        break;
      case u'r':
        value.push_back(u'\r');
        break;
      case u'b':
        value.push_back(u'\b');
        break;
      case u'f':
        value.push_back(u'\f');
        break;
      case u'v':
        value.push_back(u'\v');
        break;
      case u'x':
      case u'u': {
        const std::size_t digits = e == u'x' ? 2 : 4;
        const long code = HexRun(body, i + 1, digits);
        if (code < 0) return std::nullopt;
        value.push_back(static_cast<char16_t>(code));
        i += digits;
        break;
      }
      default:
        if (IsLineTerminator(e)) return std::nullopt;
        if (IsOctal(e)) {
          // Three digits only while the value stays within one byte (\377).
          const std::size_t maxDigits = e <= u'3' ? 3 : 2;
          unsigned code = e - u'0';
          for (std::size_t n = 1; n < maxDigits && i + 1 < body.size() && IsOctal(body[i + 1]); ++n)
            code = code * 8 + (body[++i] - u'0');
          value.push_back(static_cast<char16_t>(code));
        } else {
          value.push_back(e);  // "\/" is "/", "\\" is "\"
        }
    }
  }
  return value;
}

// The script unescape function: %uXXXX and %XX become their code unit, every other
// character, a stray "%" included, stays.
std::u16string Unescape(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%') {
      long code = -1;
      if (i + 1 < text.size() && text[i + 1] == u'u') code = HexRun(text, i + 2, 4);
      if (code >= 0) {
        result.push_back(static_cast<char16_t>(code));
        i += 5;
        continue;
      }
      code = HexRun(text, i + 1, 2);
      if (code >= 0) {
        result.push_back(static_cast<char16_t>(code));
        i += 2;
        continue;
      }
    }
    result.push_back(text[i]);
  }
  return result;
}

}  // namespace

Text UnescapeText(std::string_view text) {
  Text prepared = ReplaceAll(text, "\r\n", kLineBreakPlaceholder);
  if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
  // "\u" escapes go to the unescape step as "%u"; the literal never sees them.
  prepared = ReplaceAll(prepared, "\\u", "%u");
  // No apostrophe may end the literal early.
  prepared = ReplaceAll(prepared, "'", Texts().rightSingleQuote);

  // The literal is evaluated on UTF-16 code units, as a script engine would, so a
  // backslash byte inside a double-byte character is never taken for an escape.
  Text taken;
  if (const auto literal = EvaluateStringLiteral(TextToWide(prepared)))
    taken = WideToText(Unescape(*literal));
  if (taken.empty()) taken = Utf16BytesToText(prepared);

  taken = ReplaceAll(taken, Texts().rightSingleQuote, "'");
  return ReplaceAll(taken, kLineBreakPlaceholder, "\r\n");
}

Text Utf16BytesToText(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is no whole unit
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return WideToText(units);
}

}  // namespace bv
