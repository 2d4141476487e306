/*
 * Turns a list of comments into the text of an ASS script, one Dialogue line for each comment that
 * finds a place. WriteDanmakuAss derives a Screen from the style once, clamps and sorts the
 * comments, then cleans and measures each text, asks Layout for rows and appends the line. Layout
 * holds the occupied rows, the state that ties one comment's place to those before it, so the
 * order of calls shapes the result. Sizes are whole pixels, and text widths are estimates.
 */
#include "extras/danmaku_ass.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "extras/danmaku_lanes.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr int kMaxSide = 16384;
constexpr int kNormalFontSize = 25;
constexpr int kMaxFontSize = 1000;
// About 31 years: beyond any video, and far from where times plus durations overflow.
constexpr std::int64_t kMaxProgressMs = 1'000'000'000'000;

// The screen in the script's own pixels, and everything derived from it once.
struct Screen {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  int base = 48;       // font size of a normal comment: a fortieth of the width
  int rowHeight = 58;  // 1.2 × base
  int scrollRows = 18;
  int fixedRows = 18;
  int outline = 2;
  int alpha = 0x33;  // ASS alpha runs the other way: 0 is opaque
  std::int64_t scrollMs = 8000;
  std::int64_t fixedMs = 5000;
};

Screen ScreenFor(const DanmakuStyle& style) {
  Screen s;
  // Both sides or neither: if one is unknown, the default pair stays, so a given side is not mixed
  // with a default one.
  if (style.width > 0 && style.height > 0) {
    s.width = std::min(style.width, kMaxSide);
    s.height = std::min(style.height, kMaxSide);
  }
  s.base = std::max(1, s.width / 40);
  // At 1920×1080 the base is 48, a row is (576 + 5) / 10 = 58, and 1080 / 58 gives 18 rows. The
  // floor of 1 keeps the divisions below from dividing by zero.
  s.rowHeight = std::max(1, (s.base * 12 + 5) / 10);
  const int reserve = std::clamp(style.reserveBottomPercent, 0, 90);
  s.scrollRows = std::max(1, s.height * (100 - reserve) / 100 / s.rowHeight);
  s.fixedRows = std::max(1, s.height / s.rowHeight);
  s.outline = std::clamp((s.height + 539) / 540, 1, 4);
  const int opacity = std::clamp(style.opacityPercent, 0, 100);
  // An opacity of 80 percent gives (20 × 255 + 50) / 100 = 51, which is 0x33.
  s.alpha = ((100 - opacity) * 255 + 50) / 100;
  s.scrollMs = std::clamp<std::int64_t>(style.scrollMs, 100, 600'000);
  s.fixedMs = std::clamp<std::int64_t>(style.fixedMs, 100, 600'000);
  return s;
}

std::string Hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// RGB888 in ASS's order: blue, green, red.
std::string AssColour(std::uint32_t rgb) {
  // 0xFF8000 becomes &H0080FF&; Hex2 keeps only the low byte of each shifted value.
  return "&H" + Hex2(rgb) + Hex2(rgb >> 8) + Hex2(rgb >> 16) + "&";
}

bool IsDark(std::uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The weights add up to 1000, so the limit is a brightness of 48 out of 255. Pure blue (29070)
  // counts as dark, pure red (76245) does not.
  return 299 * r + 587 * g + 114 * b < 48 * 1000;
}

std::string SafeFontName(std::string_view name) {
  std::string safe;
  for (const char c : CleanText(name))
    if (c != ',' && c != '\n' && c != '\t') safe += c;
  const std::string_view trimmed = TrimSpace(safe);
  return trimmed.empty() ? "sans-serif" : std::string(trimmed);
}

std::string Header(const Screen& s, const std::string& font) {
  const std::string a = Hex2(static_cast<unsigned>(s.alpha));
  std::string h(kBom);
  h += "[Script Info]\nScriptType: v4.00+\n";
  h += "PlayResX: " + std::to_string(s.width) + "\nPlayResY: " + std::to_string(s.height) + "\n";
  // WrapStyle 2 breaks lines only where the text says so, which keeps the line count from Measure
  // true.
  h += "WrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n";
  h += "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
       "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
       "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
  // Opacity sits in the style's colours; the \c and \3c tags in a line replace the colour but not
  // the alpha.
  h += "Style: Danmaku," + font + "," + std::to_string(s.base) + ",&H" + a + "FFFFFF,&H" + a +
       "FFFFFF,&H" + a + "000000,&H" + a + "000000,0,0,0,0,100,100,0,0,1," +
       std::to_string(s.outline) + ",0,7,0,0,0,1\n\n";
  h += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
       "Text\n";
  return h;
}

// ASS has no escape for its own syntax: a backslash or a brace in a comment would
// start an override, so they become their full-width look-alikes.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\xEF\xBC\xBC";
        break;  // ＼
      case '{':
        out += "\xEF\xBD\x9B";
        break;  // ｛
      case '}':
        out += "\xEF\xBD\x9D";
        break;  // ｝
      case '\n':
        out += "\\N";
        break;
      case '\t':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct Extent {
  std::int64_t width = 0;  // pixels
  int lines = 1;
};

// Without a font engine: a CJK or full-width character is about one em wide, any
// other about half of one.
Extent Measure(std::string_view text, int size) {
  Extent e;
  std::int64_t halfEms = 0, widest = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c == '\n') {
      widest = std::max(widest, halfEms);
      halfEms = 0;
      ++e.lines;
      continue;
    }
    halfEms += IsWideCharacter(c) ? 2 : 1;
  }
  widest = std::max(widest, halfEms);
  // Half ems times size, halved and rounded up: two wide and two narrow characters are 6 half ems,
  // so at size 48 the width is (288 + 1) / 2 = 144 pixels.
  e.width = (widest * size + 1) / 2;
  return e;
}

std::string StyleTags(const DanmakuComment& c, int size, const Screen& s) {
  std::string tags;
  // Tags are written only where the comment departs from the style in Header, which is white with
  // a black outline. Dark text gets a white outline to stand out from it.
  if (size != s.base) tags += "\\fs" + std::to_string(size);
  if ((c.color & 0xFFFFFFu) != 0xFFFFFFu) tags += "\\c" + AssColour(c.color);
  if (IsDark(c.color)) tags += "\\3c&HFFFFFF&";
  return tags;
}

}  // namespace

std::string AssTimestamp(std::int64_t milliseconds) {
  // Rounded before it is split, so a carry reaches seconds and minutes: 59995 ms is 6000 cs and
  // gives 0:01:00.00.
  const long long cs = (std::max<std::int64_t>(milliseconds, 0) + 5) / 10;
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60,
                cs / 100 % 60, cs % 100);
  return text;
}

namespace {

// The rows of one script and the placement of each comment in them.
class Layout {
 public:
  explicit Layout(const Screen& s)
      : s_(s),
        scrolling_(s.scrollRows, s.width, s.base / 2),
        top_(s.fixedRows),
        bottom_(s.fixedRows) {}

  struct Placement {
    std::string position;  // the \an and \move or \pos tags
    int layer = 1;
    std::int64_t endMs = 0;
  };

  // Where the comment goes; nothing when no row is free for it.
  std::optional<Placement> Place(const DanmakuComment& c, const Extent& extent, int size) {
    // 1.2 × size, rounded. Size 69 gives 83 pixels, which takes (83 + 57) / 58 = 2 rows of 58.
    const std::int64_t lineHeight = (std::int64_t{size} * 6 + 2) / 5;
    const std::int64_t height = lineHeight * extent.lines;
    const std::int64_t spanRows = (height + s_.rowHeight - 1) / s_.rowHeight;
    // Also keeps the cast below within int, since the comment's own text decides the number of
    // lines.
    if (spanRows > s_.fixedRows) return std::nullopt;
    const int span = static_cast<int>(spanRows);
    const std::int64_t start = c.progressMs;
    const std::string w = std::to_string(s_.width), width = std::to_string(extent.width);
    if (c.mode == static_cast<int>(DanmakuMode::Top) ||
        c.mode == static_cast<int>(DanmakuMode::Bottom)) {
      const bool top = c.mode == static_cast<int>(DanmakuMode::Top);
      const std::int64_t end = start + s_.fixedMs;
      // Top, bottom and scrolling rows are tracked apart, so such comments can overlap; layer 2
      // then draws the fixed ones above the scrolling ones.
      const std::optional<int> row = (top ? top_ : bottom_).Place(start, end, span);
      if (!row) return std::nullopt;
      const std::string x = std::to_string(s_.width / 2);
      const std::string y =
          std::to_string(top ? *row * s_.rowHeight : s_.height - *row * s_.rowHeight);
      return Placement{(top ? "\\an8\\pos(" : "\\an2\\pos(") + x + "," + y + ")", 2, end};
    }
    const bool reverse = c.mode == static_cast<int>(DanmakuMode::Reverse);
    const std::optional<int> row =
        scrolling_.Place({start, s_.scrollMs, extent.width, reverse}, span);
    if (!row) return std::nullopt;
    const std::string y = std::to_string(*row * s_.rowHeight);
    // \an7 anchors the left edge, so a comment 144 wide goes from 1920 to -144, just outside at
    // both ends. A \move without times lasts as long as its line, so the end has to be start +
    // scrollMs.
    const std::string from = reverse ? "-" + width : w, to = reverse ? w : "-" + width;
    return Placement{"\\an7\\move(" + from + "," + y + "," + to + "," + y + ")", 1,
                     start + s_.scrollMs};
  }

 private:
  // Only a reference: the Screen has to outlive the Layout.
  const Screen& s_;
  ScrollingRows scrolling_;
  FixedRows top_;
  FixedRows bottom_;
};

bool IsDrawnAsText(int mode) {
  return mode >= static_cast<int>(DanmakuMode::Scroll) &&
         mode <= static_cast<int>(DanmakuMode::Reverse);
}

}  // namespace

AssText WriteDanmakuAss(std::vector<DanmakuComment> comments, const DanmakuStyle& style) {
  const Screen screen = ScreenFor(style);
  // Done before the sort, so negative times all become 0 and are then ordered by id.
  for (DanmakuComment& c : comments)
    c.progressMs = std::clamp<std::int64_t>(c.progressMs, 0, kMaxProgressMs);
  // Ids are decimal texts: a shorter one is a smaller number.
  std::stable_sort(comments.begin(), comments.end(), [](const auto& a, const auto& b) {
    if (a.progressMs != b.progressMs) return a.progressMs < b.progressMs;
    if (a.id.size() != b.id.size()) return a.id.size() < b.id.size();
    return a.id < b.id;
  });
  AssText ass;
  ass.text = Header(screen, SafeFontName(style.fontName));
  Layout layout(screen);
  // Layout needs ascending start times, because its rows remember just their latest comment. Each
  // comment is counted once, as skipped, dropped or kept.
  for (const DanmakuComment& c : comments) {
    const std::string text(TrimSpace(CleanText(c.content)));
    if (!IsDrawnAsText(c.mode) || text.empty()) {
      ++ass.skipped;
      continue;
    }
    const int fontSize = std::clamp(c.fontSize, 1, kMaxFontSize);
    // Scales the normal size 25 to base, rounded: with base 48, 18 gives 35, 25 gives 48 and 36
    // gives 69.
    const int size = std::max(1, (screen.base * fontSize + kNormalFontSize / 2) / kNormalFontSize);
    // Measured before Escaped, while a line break is still a single character that Measure can
    // count.
    const Extent extent = Measure(text, size);
    const std::optional<Layout::Placement> place = layout.Place(c, extent, size);
    if (!place) {
      ++ass.dropped;
      continue;
    }
    ++ass.kept;
    ass.text += "Dialogue: " + std::to_string(place->layer) + "," + AssTimestamp(c.progressMs) +
                "," + AssTimestamp(place->endMs) + ",Danmaku,,0,0,0,,{" + place->position +
                StyleTags(c, size, screen) + "}" + Escaped(text) + "\n";
  }
  return ass;
}

}  // namespace bv
