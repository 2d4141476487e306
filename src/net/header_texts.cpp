/*
 * Takes header blocks and cookie jars apart as text and puts them together again, keeping no state
 * between calls. The functions that rebuild a text append the separator after each kept piece and
 * cut the last one off at the end. Two ways of reading headers stand side by side: line by line
 * through SplitText and FindText, or through ForEachHeaderValue, which compares names without
 * regard to ASCII case. CollectResponseCookies turns an answer's headers into the text that
 * MergeCookies takes as its newer jar; only MergeCookies writes to an argument.
 */
#include "net/header_texts.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace bv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCookieSeparator = "; ";
// U+3000 in code page 936.
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// Length of the space character at `pos` (ASCII or full-width), 0 when there is none.
std::size_t SpaceLengthAt(std::string_view text, std::size_t pos) {
  if (text[pos] == ' ') return 1;
  // Near the end substr gives fewer bytes than asked for, so a lone last byte never matches and
  // nothing is read past the text.
  if (text.substr(pos, kFullWidthSpace.size()) == kFullWidthSpace) return kFullWidthSpace.size();
  return 0;
}

// Text after the first occurrence of `separator`, trimmed; the empty text when it
// does not occur.
Text TrimmedAround(std::string_view line, std::string_view separator, bool before) {
  const std::size_t hit = FindText(line, separator);
  if (hit == kNotFound) return {};
  return TrimSpaces(before ? line.substr(0, hit) : line.substr(hit + separator.size()));
}

// The older and newer texts of a merge get the same preparation: trimmed, and a
// trailing ";" completed into the separator so that the split drops it.
Text PrepareCookieText(std::string_view text) {
  // Trimming comes first, so a jar ending in "; " and one ending in ";" both end up with the full
  // separator.
  Text trimmed = TrimSpaces(text);
  if (EndsWith(trimmed, ";")) trimmed.push_back(' ');
  return trimmed;
}

// Unlike TrimSpaces this drops tabs and keeps full-width spaces. The result points into the
// caller's bytes and is valid only as long as they are.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Header names are ASCII tokens: a byte-wise comparison that folds A-Z is exact.
bool SameHeaderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Calls `take` with the value of each line named `name`, in order, until it
// returns false.
template <typename Take>
void ForEachHeaderValue(std::string_view headers, std::string_view name, Take take) {
  while (!headers.empty()) {
    const std::size_t end = headers.find(kCrLf);
    const std::string_view line = headers.substr(0, end);
    // A last line without CR LF is still visited: `end` is then npos, the line is the whole rest,
    // and emptying `headers` ends the loop.
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + kCrLf.size());
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameHeaderName(TrimBlanks(line.substr(0, colon)), name))
      continue;
    // Only the first colon divides the line, so "Host: a:80" gives "a:80".
    if (!take(TrimBlanks(line.substr(colon + 1)))) return;
  }
}

}  // namespace

Text TrimSpaces(std::string_view text) {
  // Walks forward character by character, so a byte pair that only looks like a
  // full-width space across a character boundary is never taken for one.
  std::size_t pos = 0;
  // The text's size doubles as "no other character seen yet". Empty or all-space input leaves
  // begin >= end and gives the empty text.
  std::size_t begin = text.size();
  std::size_t end = 0;
  while (pos < text.size()) {
    const std::size_t space = SpaceLengthAt(text, pos);
    const std::size_t length = space != 0 ? space : CharLength(text, pos);
    if (space == 0) {
      if (begin == text.size()) begin = pos;
      // The end moves only past characters that are not spaces, so inner spaces survive: " a b "
      // ends with begin 1 and end 4, which gives "a b".
      end = pos + length;
    }
    pos += length;
  }
  if (begin >= end) return {};
  return Text(text.substr(begin, end - begin));
}

Text HeaderLineName(std::string_view line) {
  return TrimmedAround(line, ":", true);
}

Text HeaderLineValue(std::string_view line) {
  return TrimmedAround(line, ":", false);
}

// The part before the separator stays untrimmed. A missing separator gives the empty text, not the
// whole one.
Text TextBeforeSeparator(std::string_view text, std::string_view separator) {
  const std::size_t hit = FindText(text, separator);
  if (hit == kNotFound) return {};
  return Text(text.substr(0, hit));
}

Text NormalizeHeaderNames(std::string_view headerText) {
  Text result;
  result.reserve(headerText.size());
  for (Text& line : SplitText(headerText, kCrLf)) {
    const std::size_t colon = FindText(line, ":");
    // Lines without a colon are dropped from the result.
    if (colon == kNotFound) continue;
    bool wordStart = true;
    // Stepping by whole characters keeps the second byte of a double-byte character from being
    // raised as if it were a letter. Only word starts change: "content-TYPE" becomes
    // "Content-TYPE".
    for (std::size_t i = 0; i < colon; i += CharLength(line, i)) {
      const char c = line[i];
      if (wordStart && c >= 'a' && c <= 'z') line[i] = static_cast<char>(c - 'a' + 'A');
      wordStart = c == '-';
    }
    result += line;
    result += kCrLf;
  }
  if (!result.empty()) result.resize(result.size() - kCrLf.size());
  return result;
}

// The first "=" ends the name, so "a=b=c" is named "a"; an item without one is its own name.
Text CookiePairName(std::string_view item) {
  const std::size_t equals = FindText(item, "=");
  return TrimSpaces(equals == kNotFound ? item : item.substr(0, equals));
}

// Newer items come first and win over older ones of the same name: "a=1; b=2" merged with "b=3;
// c=4" gives "b=3; c=4; a=1".
Text MergeCookies(Text& older, std::string_view newer) {
  const std::vector<Text> olderItems = SplitText(PrepareCookieText(older), kCookieSeparator);
  std::vector<Text> working = SplitText(PrepareCookieText(newer), kCookieSeparator);

  // Names already in the working list; a hash set keeps large jars linear.
  std::unordered_set<Text> names;
  names.reserve(working.size() + olderItems.size());
  for (const Text& item : working) names.insert(CookiePairName(item));
  for (const Text& item : olderItems) {
    if (names.insert(CookiePairName(item)).second) working.push_back(item);
  }

  Text merged;
  for (const Text& item : working) {
    // Deletions are filtered only after the merge, because "a=deleted" must first hold the name
    // "a" to keep the older "a=1" out. Filtering earlier would bring the deleted cookie back.
    if (EndsWith(item, "=deleted")) continue;
    merged += item;
    merged += kCookieSeparator;
  }
  if (!merged.empty()) merged.resize(merged.size() - kCookieSeparator.size());

  older = RemoveDuplicateItems(merged, kCookieSeparator);
  return older;
}

Text RemoveDuplicateItems(std::string_view text, std::string_view separator) {
  const std::vector<Text> pieces = SplitText(text, separator);
  // The set holds views into `pieces`, which must therefore outlive it unchanged. Whole pieces are
  // compared, so "a=1" and "a=2" both stay.
  std::unordered_set<std::string_view> seen;
  seen.reserve(pieces.size());
  Text result;
  result.reserve(text.size());
  for (const Text& piece : pieces) {
    if (!seen.insert(piece).second) continue;
    result += piece;
    result += separator;
  }
  if (!result.empty()) result.resize(result.size() - separator.size());
  return result;
}

Text Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Text result;
  result.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended over their neighbours. "Man" is
    // 0x4D616E, cut into 19, 22, 5 and 46: "TWFu".
    const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    result += kAlphabet[(group >> 18) & 0x3F];
    result += kAlphabet[(group >> 12) & 0x3F];
    result += kAlphabet[(group >> 6) & 0x3F];
    result += kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left, and the missing low bits count as zero: "M" gives "TQ==", "Ma"
  // gives "TWE=".
  if (rest > 0) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    result += kAlphabet[(group >> 18) & 0x3F];
    result += kAlphabet[(group >> 12) & 0x3F];
    result += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    result += '=';
  }
  return result;
}

std::optional<Text> ResponseHeaderValue(std::string_view responseHeaders, std::string_view name) {
  std::optional<Text> value;
  ForEachHeaderValue(responseHeaders, name, [&value](std::string_view found) {
    // Copies the value, so it outlives the header text; a header present but empty gives an empty
    // text rather than nothing.
    value.emplace(found);
    return false;
  });
  return value;
}

std::vector<Text> ResponseHeaderValues(std::string_view responseHeaders, std::string_view name) {
  std::vector<Text> values;
  ForEachHeaderValue(responseHeaders, name, [&values](std::string_view found) {
    values.emplace_back(found);
    return true;
  });
  return values;
}

Text CollectResponseCookies(std::string_view responseHeaders) {
  constexpr std::string_view kMarker = "Set-Cookie:";
  Text cookies;
  for (const Text& line : SplitText(responseHeaders, kCrLf)) {
    if (TextBeforeSeparator(line, ": ") != "Set-Cookie") continue;
    Text pair;
    if (ContainsText(line, ";")) {
      // Only the name=value part; attributes such as Path or Expires are dropped.
      const std::size_t marker = FindText(line, kMarker);
      const std::size_t start = marker + kMarker.size();
      // The search starts behind the marker. In "Set-Cookie: a=1; Path=/" start is 11 and the
      // semicolon is at 15, so the four bytes between them trim to "a=1".
      const std::size_t semicolon = FindText(line, ";", start);
      pair = TrimSpaces(std::string_view(line).substr(start, semicolon - start));
    } else {
      pair = TrimSpaces(ReplaceAll(line, kMarker, "", true));
    }
    cookies += pair;
    cookies += kCookieSeparator;
  }
  if (EndsWith(cookies, kCookieSeparator)) cookies.resize(cookies.size() - kCookieSeparator.size());
  return cookies;
}

}  // namespace bv
