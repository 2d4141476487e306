#pragma once
// Site texts on their way to a terminal. A title, a description or a message the
// site sends may hold control characters and escape sequences; printed as they
// are, they would move the cursor, rewrite earlier lines, retitle the window or
// reprogram the terminal.

#include <string>
#include <string_view>

namespace bv::cli {

enum class LineBreaks {
  AsSpaces,  // one line of output: tabs and line feeds become spaces
  Keep,      // a text of several lines (a description): tabs and line feeds stay
};

// `utf8` without escape sequences (ESC and what it starts: CSI, OSC and the other
// strings up to their terminator, two- and three-byte sequences), without C1
// controls (U+0080 .. U+009F, and the sequences the C1 introducers start), without
// the other C0 controls, DEL and bytes that are not well-formed UTF-8.
std::string PrintableText(std::string_view utf8, LineBreaks breaks = LineBreaks::AsSpaces);

// A text of the site (or a message that may quote one) in the program's own text
// form, as it may reach the terminal; --json output gets the same, since its
// readers print it too.
std::string SiteText(const std::string& text, LineBreaks breaks = LineBreaks::AsSpaces);

}  // namespace bv::cli
