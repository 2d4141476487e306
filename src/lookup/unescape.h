#pragma once

#include <string_view>

#include "net/text.h"

namespace bv {

// Decodes a text read from a page state as a single-quoted script string literal
// followed by the script unescape function; texts that cannot be evaluated that way
// come back through Utf16BytesToText.
Text UnescapeText(std::string_view text);

// The bytes read as UTF-16LE, as a system text.
Text Utf16BytesToText(std::string_view bytes);

}  // namespace bv
