#pragma once
// Times the site writes as decimal seconds ("490.19100", 0.068, 1e-05) turned into
// whole milliseconds without binary floating point in between: 0.0685 s is
// 68.5 ms exactly and rounds to 69, where a double holds 0.068499999… and would
// give 68.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bv {

// The value of a decimal number text (optional sign, digits with an optional
// point, optional exponent) in nanoseconds, digits beyond the ninth decimal cut
// off (toward zero). Nothing for any other text, and for magnitudes of 10^9 s (about
// 31 years) or more, which no video has.
std::optional<std::int64_t> DecimalSecondsToNanoseconds(std::string_view text);

// Nanoseconds rounded to the nearest millisecond, halves away from zero. Exact for
// values cut as above: a cut never moves a value across a half.
std::int64_t RoundToMilliseconds(std::int64_t nanoseconds);

// Both steps: the text's seconds as rounded milliseconds.
std::optional<std::int64_t> DecimalSecondsToMilliseconds(std::string_view text);

}  // namespace bv
