// Site texts made safe for the terminal: printable characters stay exactly as
// they are, control characters and every escape sequence go.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace bv::cli {
namespace {

TEST(PrintableTextTest, ControlsAndEscapeSequencesGoPrintableTextStays) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::string outKeepingLines;
  };
  const Case cases[] = {
      {"plain", "Title 标题 🎬 ~!", "Title 标题 🎬 ~!", "Title 标题 🎬 ~!"},
      {"colours", "\x1b[1;31mred\x1b[0m text", "red text", "red text"},
      {"cursor moves and erasing", "a\x1b[2J\x1b[H\x1b[3Ab", "ab", "ab"},
      {"window title, ended by BEL", "a\x1b]0;owned\x07z", "az", "az"},
      {"hyperlink, ended by ESC \\", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link", "link"},
      {"device control string", "a\x1bPq#0;2;0;0;0\x1b\\b", "ab", "ab"},
      {"an unterminated string runs to the end", "a\x1b]2;never ends", "a", "a"},
      {"two-byte escapes",
       "a\x1b"
       "cb\x1b"
       "7c\x1b=d",
       "abcd", "abcd"},
      {"character set designation", "a\x1b(0b\x1b(Bc", "abc", "abc"},
      {"escape at the very end", "ab\x1b", "ab", "ab"},
      {"C1 control sequence introducer",
       "a\xc2\x9b"
       "31mb",
       "ab", "ab"},
      {"C1 operating system command",
       "a\xc2\x9d"
       "0;x\xc2\x9c"
       "b",
       "ab", "ab"},
      {"other C1 controls",
       "a\xc2\x85"
       "b\xc2\x8d"
       "c",
       "abc", "abc"},
      {"C0 controls and DEL", std::string("a\x07\x08\x7f\rb\0c", 8), "abc", "abc"},
      {"line breaks and tabs", "one\ntwo\tthree", "one two three", "one\ntwo\tthree"},
      {"bytes that are not UTF-8",
       "a\x9b"
       "b\xff"
       "c\xc0\xaf"
       "d\xe4\xb8",
       "abcd", "abcd"},
      {"a surrogate's encoding",
       "a\xed\xa0\x80"
       "b",
       "ab", "ab"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.in), c.out);
    EXPECT_EQ(PrintableText(c.in, LineBreaks::Keep), c.outKeepingLines);
  }
}

}  // namespace
}  // namespace bv::cli
