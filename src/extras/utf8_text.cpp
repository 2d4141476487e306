/*
 * Repairs ill-formed UTF-8, strips control characters, trims white space and decodes single code
 * points. Repair has to come first: CleanText runs RepairUtf8 itself, while TrimSpace and
 * NextCodePoint step by lead and continuation bytes and expect text that is already well formed.
 * No state is kept between calls. TrimSpace returns a view into the caller's bytes, so those must
 * outlive the result.
 */
#include "extras/utf8_text.h"

namespace bv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `i`, or 0 (RFC 3629 table).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  // These bounds are for the second byte only and widen again after it. They shut out overlong
  // forms (after E0, F0), surrogates (after ED) and values above U+10FFFF (after F4). For example
  // ED A0 80 would be U+D800, but A0 is above 9F, so the result is 0.
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t j = 1; j < length; ++j) {
    if (i + j >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + j]);
    if (b < low || b > high) return 0;
    low = 0x80, high = 0xBF;
  }
  return length;
}

// `length` is set only when the answer is true. A sequence cut off by the end of the text compares
// unequal, because substr shortens itself.
bool IsSpaceAt(std::string_view text, std::size_t i, std::size_t& length) {
  const char c = text[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
    length = 1;
    return true;
  }
  if (text.substr(i, 2) == "\xC2\xA0") {
    length = 2;
    return true;
  }
  if (text.substr(i, 3) == "\xE3\x80\x80") {
    length = 3;
    return true;
  }
  return false;
}

// The start of the last character of `text` (valid UTF-8, not empty).
std::size_t LastCharacterStart(std::string_view text) {
  // An empty text would wrap this index around, so callers check for that first.
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  bool inBadRun = false;
  while (i < bytes.size()) {
    const std::size_t length = SequenceLength(bytes, i);
    if (length == 0) {
      if (!inBadRun) out += kReplacement;
      inBadRun = true;
      // Moving one byte, not the whole expected length, keeps a good character that follows a
      // broken one: E4 BD 41 gives one U+FFFD and then "A".
      ++i;
      continue;
    }
    inBadRun = false;
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

std::string CleanText(std::string_view bytes) {
  const std::string repaired = RepairUtf8(bytes);
  std::string out;
  out.reserve(repaired.size());
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    const auto c = static_cast<unsigned char>(repaired[i]);
    if (c == '\r') {
      out += '\n';
      if (i + 1 < repaired.size() && repaired[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      // C1 controls are U+0080..U+009F: the two bytes C2 80..C2 9F.
      if (c == 0xC2 && i + 1 < repaired.size() &&
          static_cast<unsigned char>(repaired[i + 1]) <= 0x9F) {
        // C2 cannot be a continuation byte, so it is a lead byte wherever it turns up. This step
        // and the loop's own drop both bytes; C2 A0, the no-break space, is kept.
        ++i;
        continue;
      }
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && IsSpaceAt(text, 0, length)) text.remove_prefix(length);
  while (!text.empty()) {
    const std::size_t last = LastCharacterStart(text);
    // The size test stops the trimming when stray continuation bytes follow the space, since
    // removing `length` bytes would then cut the wrong ones.
    if (!IsSpaceAt(text, last, length) || last + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

char32_t NextCodePoint(std::string_view text, std::size_t& position) {
  const auto b0 = static_cast<unsigned char>(text[position]);
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // Keeps the reads inside the text if the last character is cut off. The mask below then follows
  // the shortened length.
  if (position + length > text.size()) length = text.size() - position;
  char32_t c = length == 1   ? b0
               : length == 2 ? (b0 & 0x1F)
               : length == 3 ? (b0 & 0x0F)
                             : (b0 & 0x07);
  // Each continuation byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  for (std::size_t j = 1; j < length; ++j)
    c = (c << 6) | (static_cast<unsigned char>(text[position + j]) & 0x3F);
  position += length;
  return c;
}

bool IsWideCharacter(char32_t c) {
  // The full-width forms end at U+FF60 because the half-width katakana block follows.
  return (c >= 0x1100 && c <= 0x115F) ||    // hangul jamo
         (c >= 0x2E80 && c <= 0x303E) ||    // CJK radicals, punctuation
         (c >= 0x3041 && c <= 0xA4CF) ||    // kana, CJK ideographs, Yi
         (c >= 0xAC00 && c <= 0xD7A3) ||    // hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||    // vertical forms
         (c >= 0xFF00 && c <= 0xFF60) ||    // full-width forms
         (c >= 0xFFE0 && c <= 0xFFE6) ||    // full-width signs
         (c >= 0x1F300 && c <= 0x1FAFF) ||  // emoji and pictographs
         (c >= 0x20000 && c <= 0x3FFFD);    // supplementary ideographs
}

}  // namespace bv
