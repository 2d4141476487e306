#include "json_internals.h"

#include <locale.h>
#include <stdlib.h>
#include <charconv>
#include <cmath>

#include "net/code_pages.h"

namespace bv::json_internal {

// ---------------------------------------------------------------------------------
// Numbers as a script engine reads and writes them.

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Number(text) for the decimal, hexadecimal and Infinity forms; NaN otherwise.
double ScriptStringToNumber(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double value = 0;
    for (char c : text.substr(2)) {
      int digit;
      if (IsAsciiDigit(c))
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return nan;
      value = value * 16 + digit;
    }
    return value;
  }

  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;

  // digits [. digits] | . digits, then an optional exponent
  std::size_t i = 0, mantissaDigits = 0;
  while (i < body.size() && IsAsciiDigit(body[i])) ++i, ++mantissaDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsAsciiDigit(body[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return nan;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponentStart = i;
    while (i < body.size() && IsAsciiDigit(body[i])) ++i;
    if (i == exponentStart) return nan;
  }
  if (i != body.size()) return nan;

  // strtod in the C locale: the process locale may use another decimal point.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(text);
  return cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : nan;
}

// Number to text as a script engine's String(number) writes it: the shortest digits
// that read back as the same number, in plain form from 1e-6 up to 1e21.
std::string ScriptNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string sign = value < 0 ? "-" : "";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
  if (ec != std::errc{}) return "NaN";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t ePos = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the decimal point sits after n digits
  std::string out = sign;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Everything here is appended piece by piece: "0." + std::string(...) draws a
    // false -Wrestrict from GCC 12 in optimised builds.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits.front();
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

}  // namespace bv::json_internal
