#pragma once
// Danmaku as an ASS subtitle that players (mpv, VLC, anything with libass) draw
// over the video when it sits beside the MP4 with the same name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extras/danmaku_comment.h"

namespace bv {

struct DanmakuStyle {
  // The video's own size; the script's coordinates use it so the text is not
  // stretched. Unknown (0) means 1920×1080.
  int width = 1920;
  int height = 1080;
  // A font with CJK glyphs. WenQuanYi Micro Hei is the one this program's package
  // depends on, so it is there wherever the program is; players elsewhere fall back
  // to a CJK font of their own. Commas and control characters are removed (they
  // would end the style line).
  std::string fontName = "WenQuanYi Micro Hei";
  int opacityPercent = 80;       // 0 (invisible) to 100 (opaque)
  std::int64_t scrollMs = 8000;  // time a comment takes to cross the screen
  std::int64_t fixedMs = 5000;   // time a top or bottom comment stays
  int reserveBottomPercent = 0;  // screen height kept free of scrolling comments
};

struct AssText {
  std::string text;         // UTF-8 with a BOM (Windows renderers need it to see UTF-8)
  std::size_t kept = 0;     // comments in the text, one Dialogue line each
  std::size_t dropped = 0;  // comments that found no free row
  std::size_t skipped = 0;  // not text: positioned, code and BAS comments, empty texts
};

// The comments laid out as ASS, sorted by time, then id. Scrolling comments (modes
// 1-3, and 6 moving the other way) take the first row from the top where they
// neither overlap the comment before them nor catch up with it; top (5) and bottom
// (4) comments take the first row, from their edge, whose comment is gone. A
// comment with no free row is dropped. Times are computed in whole milliseconds and
// written rounded to the nearest centisecond.
AssText WriteDanmakuAss(std::vector<DanmakuComment> comments, const DanmakuStyle& style = {});

// "H:MM:SS.cc" for non-negative milliseconds, rounded to the nearest centisecond.
std::string AssTimestamp(std::int64_t milliseconds);

}  // namespace bv
