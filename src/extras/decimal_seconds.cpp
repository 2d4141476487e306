#include "extras/decimal_seconds.h"

#include <string>

namespace bv {
namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
// 10^18 ns: values must stay below it, so every step fits an int64.
constexpr long kMaxDigits = 18;
// An exponent beyond this moves any mantissa out of range (or to zero).
constexpr long kExponentLimit = 100'000;

struct Mantissa {
  std::string digits;  // significant digits, no leading zeros
  long scale = 0;      // the value is digits × 10^scale
  bool negative = false;
};

// Reads sign, digits and point; `i` ends at the first byte after them.
std::optional<Mantissa> ReadMantissa(std::string_view text, std::size_t& i) {
  Mantissa m;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) m.negative = text[i++] == '-';
  bool anyDigit = false, seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (seenPoint) --m.scale;
      if (!m.digits.empty() || c != '0') m.digits += c;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  return m;
}

// Reads "e[+-]digits" when present; clamps to ±kExponentLimit.
std::optional<long> ReadExponent(std::string_view text, std::size_t& i) {
  if (i == text.size() || (text[i] != 'e' && text[i] != 'E')) return 0L;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  long exponent = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
  return negative ? -exponent : exponent;
}

}  // namespace

std::optional<std::int64_t> DecimalSecondsToNanoseconds(std::string_view text) {
  std::size_t i = 0;
  std::optional<Mantissa> m = ReadMantissa(text, i);
  if (!m) return std::nullopt;
  const std::optional<long> exponent = ReadExponent(text, i);
  if (!exponent || i != text.size()) return std::nullopt;
  if (m->digits.empty()) return 0;

  long scale = m->scale + *exponent + 9;  // now digits × 10^scale nanoseconds
  const long length = static_cast<long>(m->digits.size());
  if (length + scale > kMaxDigits) return std::nullopt;
  if (scale < 0) {
    if (-scale >= length) return 0;
    m->digits.resize(static_cast<std::size_t>(length + scale));
    scale = 0;
  }
  std::int64_t value = 0;
  for (const char c : m->digits) value = value * 10 + (c - '0');
  for (long k = 0; k < scale; ++k) value *= 10;
  return m->negative ? -value : value;
}

std::int64_t RoundToMilliseconds(std::int64_t nanoseconds) {
  std::int64_t milliseconds = nanoseconds / kNanosecondsPerMillisecond;
  const std::int64_t rest = nanoseconds % kNanosecondsPerMillisecond;
  if (rest >= kNanosecondsPerMillisecond / 2) ++milliseconds;
  if (rest <= -kNanosecondsPerMillisecond / 2) --milliseconds;
  return milliseconds;
}

std::optional<std::int64_t> DecimalSecondsToMilliseconds(std::string_view text) {
  const std::optional<std::int64_t> nanoseconds = DecimalSecondsToNanoseconds(text);
  if (!nanoseconds) return std::nullopt;
  return RoundToMilliseconds(*nanoseconds);
}

}  // namespace bv
