#pragma once
// The subtitle tracks and chapters of one part, read from the signed player answer
// (x/player/wbi/v2), and the choice of tracks to write as side files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace bv {

enum class SubtitleOrigin {
  Human,  // written by people (the uploader or viewers)
  Ai,     // made by the site's speech recognition
};

struct SubtitleTrack {
  std::string id;            // as text: ids exceed 2^53; empty when the answer had none
  std::string language;      // the site's code: "zh-Hans", "en-US", "ai-zh"
  std::string languageName;  // "中文（简体）", UTF-8
  SubtitleOrigin origin = SubtitleOrigin::Human;
  // The body's address, absolute (https:); empty when the answer gave none, and
  // then the track cannot be fetched. It carries a key that expires soon.
  std::string address;
};

// A chapter of the part (the player's "view points").
struct Chapter {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string title;  // UTF-8
};

struct PlayerExtras {
  std::vector<SubtitleTrack> tracks;  // in the answer's order
  // The site says that subtitles need a login; without one the list is usually
  // empty even where the part has subtitles.
  bool needLoginForSubtitles = false;
  std::vector<Chapter> chapters;  // in the answer's order
};

// The tracks and chapters of a player answer. A refusal (code ≠ 0), an answer
// without data and a body that is not JSON fail with their reason; entries that
// cannot be read are left out.
Result<PlayerExtras> ReadPlayerAnswer(std::string_view body);

struct SubtitleChoice {
  bool includeAi = false;
  // Wanted languages ("zh-Hans", or "zh" for every Chinese track); empty for all.
  std::vector<std::string> languages;
};

struct SubtitleFile {
  SubtitleTrack track;
  // What goes between the output name and ".srt": the language code with anything
  // but [A-Za-z0-9-_] replaced, never empty, never "." or a separator, unique
  // among the chosen tracks.
  std::string suffix;
};

// The tracks to write, in writing order: human tracks first, then (when asked for)
// AI ones, each group in the answer's order. Tracks without an address are left out.
std::vector<SubtitleFile> ChooseSubtitleFiles(const std::vector<SubtitleTrack>& tracks,
                                              const SubtitleChoice& choice);

// `text` with every byte outside [A-Za-z0-9-_] made '_', cut to 32 bytes; "und"
// (undetermined) when that leaves nothing.
std::string SafeFileSuffix(std::string_view text);

}  // namespace bv
