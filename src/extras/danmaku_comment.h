#pragma once
// One danmaku (bullet comment) as both of the site's sources give it: the protobuf
// segments and the XML list.

#include <cstdint>
#include <string>

namespace bv {

enum class DanmakuMode : int {
  Scroll = 1,  // 2 and 3 are old scrolling variants, read as 1
  Bottom = 4,
  Top = 5,
  Reverse = 6,
  Positioned = 7,  // scripted position: not drawn as text
  Code = 8,        // code comments: not drawn
  Bas = 9,         // BAS scripts: not drawn
};

struct DanmakuComment {
  std::string id;               // decimal text; ids exceed 2^53
  std::int64_t progressMs = 0;  // from the start of the part, never negative
  int mode = 1;                 // a DanmakuMode value, or another number the site sent
  int fontSize = 25;            // 18 small, 25 normal, 36 large
  std::uint32_t color = 0;      // RGB888 (0xFFFFFF white)
  std::string content;          // UTF-8, control characters removed
  int pool = 0;                 // 0 normal, 1 subtitle, 2 special
  int weight = 0;               // 0..10, as the site ranks it
  std::int64_t sentAt = 0;      // Unix seconds
};

}  // namespace bv
