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
      {.name = "plain",
       .in = "Title 标题 🎬 ~!",
       .out = "Title 标题 🎬 ~!",
       .outKeepingLines = "Title 标题 🎬 ~!"},
      {.name = "colours",
       .in = "\x1b[1;31mred\x1b[0m text",
       .out = "red text",
       .outKeepingLines = "red text"},
      {.name = "cursor moves and erasing",
       .in = "a\x1b[2J\x1b[H\x1b[3Ab",
       .out = "ab",
       .outKeepingLines = "ab"},
      {.name = "window title, ended by BEL",
       .in = "a\x1b]0;owned\x07z",
       .out = "az",
       .outKeepingLines = "az"},
      {.name = "hyperlink, ended by ESC \\",
       .in = "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\",
       .out = "link",
       .outKeepingLines = "link"},
      {.name = "device control string",
       .in = "a\x1bPq#0;2;0;0;0\x1b\\b",
       .out = "ab",
       .outKeepingLines = "ab"},
      {.name = "an unterminated string runs to the end",
       .in = "a\x1b]2;never ends",
       .out = "a",
       .outKeepingLines = "a"},
      {.name = "two-byte escapes",
       .in = "a\x1b"
             "cb\x1b"
             "7c\x1b=d",
       .out = "abcd",
       .outKeepingLines = "abcd"},
      {.name = "character set designation",
       .in = "a\x1b(0b\x1b(Bc",
       .out = "abc",
       .outKeepingLines = "abc"},
      {.name = "escape at the very end", .in = "ab\x1b", .out = "ab", .outKeepingLines = "ab"},
      {.name = "C1 control sequence introducer",
       .in = "a\xc2\x9b"
             "31mb",
       .out = "ab",
       .outKeepingLines = "ab"},
      {.name = "C1 operating system command",
       .in = "a\xc2\x9d"
             "0;x\xc2\x9c"
             "b",
       .out = "ab",
       .outKeepingLines = "ab"},
      {.name = "other C1 controls",
       .in = "a\xc2\x85"
             "b\xc2\x8d"
             "c",
       .out = "abc",
       .outKeepingLines = "abc"},
      {.name = "C0 controls and DEL",
       .in = std::string("a\x07\x08\x7f\rb\0c", 8),
       .out = "abc",
       .outKeepingLines = "abc"},
      {.name = "line breaks and tabs",
       .in = "one\ntwo\tthree",
       .out = "one two three",
       .outKeepingLines = "one\ntwo\tthree"},
      {.name = "bytes that are not UTF-8",
       .in = "a\x9b"
             "b\xff"
             "c\xc0\xaf"
             "d\xe4\xb8",
       .out = "abcd",
       .outKeepingLines = "abcd"},
      {.name = "a surrogate's encoding",
       .in = "a\xed\xa0\x80"
             "b",
       .out = "ab",
       .outKeepingLines = "ab"},
      {.name = "empty", .in = "", .out = "", .outKeepingLines = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.in), c.out);
    EXPECT_EQ(PrintableText(c.in, LineBreaks::Keep), c.outKeepingLines);
  }
}

}  // namespace
}  // namespace bv::cli
