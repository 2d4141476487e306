#pragma once
// Tags and chapters for the MP4, as an ffmpeg metadata file (";FFMETADATA1") that
// the remux reads with -map_metadata / -map_chapters: still no re-encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extras/subtitle_tracks.h"

namespace bv {

// The site's time zone: its pages show dates in China Standard Time.
inline constexpr int kSiteZoneOffsetMinutes = 8 * 60;

struct MediaTags {
  std::string title;                               // UTF-8, all texts; empty ones are left out
  std::string artist;                              // the uploader
  std::string album;                               // the collection or series, when there is one
  std::string description;                         // may hold newlines
  std::string comment;                             // the item's address
  std::optional<std::int64_t> publishedAt;         // Unix seconds
  int zoneOffsetMinutes = kSiteZoneOffsetMinutes;  // the zone the date is written in
};

// "2020-03-15T18:41:32+08:00" (or "…Z" for offset 0).
std::string Iso8601Date(std::int64_t unixSeconds, int zoneOffsetMinutes);

// A value with '=', ';', '#', '\' and newlines escaped with '\', as the format
// requires; other control characters removed, "\r\n" made "\n".
std::string EscapeMetadataValue(std::string_view value);

// The metadata file: the tags, then one [CHAPTER] block per chapter in milliseconds
// (TIMEBASE=1/1000), ordered by start. Each chapter ends where the next begins and
// the last at `durationMs` (when known, > 0; else at its own end); chapters that
// start at or after the end, or would be empty, are left out. UTF-8.
std::string WriteFfmetadata(const MediaTags& tags, std::vector<Chapter> chapters,
                            std::int64_t durationMs);

}  // namespace bv
