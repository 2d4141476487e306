#pragma once

#include <string_view>

#include "net/text.h"

namespace bv {

// Each byte as "%" and two upper-case hex digits; with `keepUnreserved`, "-", ".",
// digits and ASCII letters stay as they are. With `asUtf8` the text is first
// converted to UTF-8.
Text PercentEncode(std::string_view text, bool keepUnreserved = false, bool asUtf8 = false);

// Reverses PercentEncode (hex digits of either case). A "%" not followed by two hex
// digits stays as it is, and so does "%00" (texts hold no zero byte). With
// `fromUtf8` the result is read as UTF-8 and converted.
Text PercentDecode(std::string_view text, bool fromUtf8 = false);

// MD5 (RFC 1321) of the text's bytes as 32 hex digits (lower case unless
// `upperCase`; the middle 16 in the short form); empty when no digest could be made.
Text Md5Hex(std::string_view text, bool asUtf8 = false, bool upperCase = false,
            bool shortForm = false);

}  // namespace bv
