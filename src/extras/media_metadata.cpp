/*
 * Builds the text of an ffmpeg metadata file from tags and chapters. Values pass through cleaning
 * and escaping before they are written as key=value lines. The global tags must come before the
 * first [CHAPTER] line, since a key after a section header belongs to that section. Chapters are
 * normalized, sorted and cut to the duration before their ends are worked out from their
 * neighbours.
 */
#include "extras/media_metadata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "extras/utf8_text.h"

namespace bv {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian), from the well-known
// era-based method; exact for every int64 day count a date field can hold.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  // Counts from 0000-03-01 instead of 1970-01-01. Years then start in March, so a leap day is the
  // last day of its year.
  days += 719468;
  // The shift by 146096 makes the truncating division round down for negative days: -1 gives era
  // -1 and dayOfEra 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month 0 is March. For 1970-01-01 dayOfYear is 306, so shiftedMonth is 10, which becomes
  // January and adds 1 to the year.
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Plain division rounds toward zero. One second before 1970 must give day -1, so that the second
// of the day is 86399 and not -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Trimming only decides whether there is a line to write; the value itself keeps its outer spaces.
void AddTag(std::string& file, const char* key, std::string_view value) {
  const std::string escaped = EscapeMetadataValue(value);
  if (!TrimSpace(escaped).empty()) file += std::string(key) + "=" + escaped + "\n";
}

}  // namespace

std::string Iso8601Date(std::int64_t unixSeconds, int zoneOffsetMinutes) {
  // Both inputs are clamped before they are added, so an extreme time cannot overflow the sum.
  const int offset = std::clamp(zoneOffsetMinutes, -14 * 60, 14 * 60);
  // Keeps the year within four digits' reach of any real date.
  const std::int64_t local =
      std::clamp<std::int64_t>(unixSeconds, -62'135'596'800, 253'402'300'799) + offset * 60;
  const std::int64_t days = FloorDiv(local, 86400);
  const std::int64_t second = local - days * 86400;
  std::int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02lld:%02lld:%02lld",
                static_cast<long long>(year), month, day, static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60));
  std::string date = text;
  if (offset == 0) return date + "Z";
  // The sign is written apart from the digits, hence the absolute values: -90 becomes "-01:30".
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return date + text;
}

std::string EscapeMetadataValue(std::string_view value) {
  std::string out;
  for (const char c : CleanText(value)) {
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
    out += c;
  }
  return out;
}

std::string WriteFfmetadata(const MediaTags& tags, std::vector<Chapter> chapters,
                            std::int64_t durationMs) {
  std::string file = ";FFMETADATA1\n";
  AddTag(file, "title", tags.title);
  AddTag(file, "artist", tags.artist);
  AddTag(file, "album", tags.album);
  if (tags.publishedAt)
    AddTag(file, "date", Iso8601Date(*tags.publishedAt, tags.zoneOffsetMinutes));
  AddTag(file, "description", tags.description);
  AddTag(file, "comment", tags.comment);

  // Starts are settled before the sort, which uses them as its key.
  for (Chapter& c : chapters) {
    c.startMs = std::max<std::int64_t>(c.startMs, 0);
    c.endMs = std::max(c.endMs, c.startMs);
  }
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const Chapter& a, const Chapter& b) { return a.startMs < b.startMs; });
  // Must run before the ends are derived. With a duration of 10000 and starts 0, 4000 and 12000,
  // the second chapter then ends at 10000 rather than 12000.
  if (durationMs > 0)
    std::erase_if(chapters, [&](const Chapter& c) { return c.startMs >= durationMs; });
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const bool last = i + 1 == chapters.size();
    const std::int64_t end = !last            ? chapters[i + 1].startMs
                             : durationMs > 0 ? durationMs
                                              : chapters[i].endMs;
    // Of chapters with equal starts only the last in input order can remain, as the earlier ones
    // end where they begin.
    if (end <= chapters[i].startMs) continue;
    file += "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapters[i].startMs) +
            "\nEND=" + std::to_string(end) + "\n";
    AddTag(file, "title", chapters[i].title);
  }
  return file;
}

}  // namespace bv
