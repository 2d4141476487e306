#include "idconv/av_to_bv.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace bv {
namespace {

// The site's identifier scheme. Everything here is fixed, read-only and built at
// compile time, so conversions never refill or lengthen a table.
constexpr std::string_view BvAlphabet =
    "fZodR9XQDSUm21yCkr6zBqiveYah8bt4xsWpHnJE7jL5VG3guMTKNPAwcF";
constexpr std::array<int, 10> BvPositions = {11, 10, 3, 8, 4, 6, 2, 9, 5, 7};
constexpr std::uint32_t BvXorValue = 177451812;
constexpr std::int64_t BvAddValue = 8728348608;
constexpr std::int64_t kBase = 58;

// The result template, slots 1 to 12; slots 1 and 12 stay empty, the six digit
// slots are filled by the conversion.
constexpr std::array<char, 13> kTemplate = {0, 0, '1', 0, 0, '4', 0, '1', 0, '7', 0, 0, 0};

constexpr bool AllDifferent(std::string_view alphabet) {
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    for (std::size_t j = i + 1; j < alphabet.size(); ++j)
      if (alphabet[i] == alphabet[j]) return false;
  return true;
}
static_assert(BvAlphabet.size() == kBase && AllDifferent(BvAlphabet));

constexpr bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

Text AvToBv(std::int32_t avNumber) {
  // The XOR works on the 32-bit pattern and is read back as signed; the sum always
  // lies between 6580864960 and 10875832255, so 64 bits hold every step exactly.
  const auto mixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(avNumber) ^ BvXorValue);
  const std::int64_t x = static_cast<std::int64_t>(mixed) + BvAddValue;
  std::array<char, 13> slots = kTemplate;
  std::int64_t power = 1;
  for (int k = 1; k <= 6; ++k) {
    slots[static_cast<std::size_t>(BvPositions[static_cast<std::size_t>(k - 1)])] =
        BvAlphabet[static_cast<std::size_t>((x / power) % kBase)];
    power *= kBase;
  }
  return Text(slots.data() + 2, 10);  // slots 2 to 11
}

std::int32_t ReadAvNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic gives the modulo 2^32 wrap without signed overflow.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace bv
