#pragma once
// A subtitle track's body (the JSON the track's address serves) and its SubRip
// (.srt) form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace bv {

struct SubtitleCue {
  // Seconds as the body wrote them, kept to the nanosecond (see decimal_seconds.h),
  // so that sorting and rounding see the site's values and not a double's.
  std::int64_t fromNs = 0;
  std::int64_t toNs = 0;
  std::string content;  // as sent (UTF-8, may hold "\n")
};

// The cues of a body, in the body's order. Entries without readable times or
// content are left out. A body that is not JSON, or has no "body" list, fails; so
// does an error answer ({"code": …}).
Result<std::vector<SubtitleCue>> ReadSubtitleBody(std::string_view body);

struct SrtText {
  std::string text;         // UTF-8 without BOM, CRLF line ends
  std::size_t written = 0;  // cues in the text
  std::size_t dropped = 0;  // empty, or ending before they start
};

// The cues as SubRip text. Contents are trimmed, with "\r\n" made "\n", blank inner
// lines removed (a blank line ends a cue in SRT) and control characters removed;
// empty cues and cues that end before they start are dropped; a negative start is
// taken as 0. Cues are ordered by start (stable: equal starts keep their order),
// times rounded to the millisecond (halves away from zero) and written as
// HH:MM:SS,mmm; a cue whose rounded end is not after its rounded start is dropped.
// Overlapping cues stay as they are: players show both. Numbered from 1.
//
// Lines end with CRLF, as SubRip itself wrote them; every player and ffmpeg also
// read them that way.
SrtText WriteSrt(std::vector<SubtitleCue> cues);

// "HH:MM:SS,mmm" for non-negative milliseconds (more hour digits past 99 hours).
std::string SrtTimestamp(std::int64_t milliseconds);

}  // namespace bv
