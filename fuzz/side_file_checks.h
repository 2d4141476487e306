#pragma once
// Checks shared by the fuzz targets of the side-file writers: what a written SRT or
// ASS text must look like whatever the input was. Each check aborts on a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extras/danmaku_ass.h"
#include "extras/subtitle_srt.h"
#include "fuzz_support.h"

namespace bv::fuzz {

// "HH:MM:SS,mmm" (two or more hour digits) as milliseconds; -1 when malformed.
inline std::int64_t ParseSrtTime(std::string_view t) {
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon < 2 || t.size() != colon + 10) return -1;
  std::int64_t hours = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    hours = hours * 10 + (t[i] - '0');
  }
  const std::string_view rest = t.substr(colon);  // ":MM:SS,mmm"
  const auto digit = [&](std::size_t i) { return rest[i] - '0'; };
  if (rest[0] != ':' || rest[3] != ':' || rest[6] != ',') return -1;
  for (std::size_t i : {1, 2, 4, 5, 7, 8, 9})
    if (rest[i] < '0' || rest[i] > '9') return -1;
  const int minutes = digit(1) * 10 + digit(2), seconds = digit(4) * 10 + digit(5);
  if (minutes > 59 || seconds > 59) return -1;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + digit(7) * 100 + digit(8) * 10 + digit(9);
}

// Reads the text back the way an SRT reader does (blocks between blank lines) and
// checks that it holds exactly `srt.written` well-formed cues, in order of start.
inline void CheckSrt(const SrtText& srt) {
  FUZZ_CHECK(IsValidUtf8(srt.text));
  FUZZ_CHECK(!srt.text.starts_with("\xEF\xBB\xBF"));
  std::string_view rest = srt.text;
  std::size_t cues = 0;
  std::int64_t lastStart = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    std::string_view block = rest.substr(0, end + 2);
    rest.remove_prefix(end + 4);
    std::vector<std::string_view> lines;
    for (std::size_t cut; (cut = block.find("\r\n")) != std::string_view::npos;) {
      lines.push_back(block.substr(0, cut));
      block.remove_prefix(cut + 2);
    }
    FUZZ_CHECK(lines.size() >= 3);
    FUZZ_CHECK(lines[0] == std::to_string(++cues));
    const std::size_t arrow = lines[1].find(" --> ");
    FUZZ_CHECK(arrow != std::string_view::npos);
    const std::int64_t start = ParseSrtTime(lines[1].substr(0, arrow));
    const std::int64_t stop = ParseSrtTime(lines[1].substr(arrow + 5));
    FUZZ_CHECK(start >= 0 && stop > start && start >= lastStart);
    lastStart = start;
    for (std::size_t i = 2; i < lines.size(); ++i) {
      FUZZ_CHECK(!lines[i].empty());
      FUZZ_CHECK(lines[i].find_first_of("\r\n") == std::string_view::npos);
    }
  }
  FUZZ_CHECK(cues == srt.written);
}

// Checks an ASS text: every comment accounted for, one Dialogue line per kept one,
// and no comment text that could open an override block or break its line.
inline void CheckAss(const AssText& ass, std::size_t comments) {
  FUZZ_CHECK(ass.kept + ass.dropped + ass.skipped == comments);
  FUZZ_CHECK(IsValidUtf8(ass.text));
  FUZZ_CHECK(ass.text.starts_with("\xEF\xBB\xBF[Script Info]\n"));
  std::size_t dialogues = 0;
  std::string_view rest = ass.text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every line ends
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos);
    if (!line.starts_with("Dialogue: ")) continue;
    ++dialogues;
    const std::size_t open = line.find(",{\\an");
    FUZZ_CHECK(open != std::string_view::npos);
    const std::size_t close = line.find('}', open);
    FUZZ_CHECK(close != std::string_view::npos);
    const std::string_view text = line.substr(close + 1);
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK(text.find_first_of("{}") == std::string_view::npos);
    for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 2))
      FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == 'N');
  }
  FUZZ_CHECK(dialogues == ass.kept);
}

// A style from two bytes of the input, so that small and odd screens are tried too.
inline DanmakuStyle StyleFrom(std::uint8_t a, std::uint8_t b) {
  DanmakuStyle style;
  style.width = a == 0 ? 0 : a * 16;
  style.height = b == 0 ? 0 : b * 9;
  style.opacityPercent = a % 101;
  style.scrollMs = 1000 + b * 100;
  style.reserveBottomPercent = b % 60;
  return style;
}

}  // namespace bv::fuzz
