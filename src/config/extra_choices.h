#pragma once
// The extras the window saves with each video, as the user last chose them in its
// options dialog. Kept in the settings file, so the next start offers the same
// ones; every one is off until chosen.

#include <string>
#include <string_view>

namespace bv {

// Which video codec a job takes first where a quality comes in several.
enum class CodecPreference { Hevc, Av1, Avc };

struct ExtraChoices {
  bool subtitles = false;                         // Subtitles
  bool aiSubtitles = false;                       // AiSubtitles
  bool danmaku = false;                           // Danmaku
  bool cover = false;                             // Cover
  bool metadata = false;                          // Metadata (tags and chapters)
  bool audioOnly = false;                         // AudioOnly
  bool allQualities = false;                      // AllQualities
  CodecPreference codec = CodecPreference::Hevc;  // Codec: hevc, av1 or avc

  bool operator==(const ExtraChoices&) const = default;
};

// Applies one key=value line of the settings file when the key is one of the
// choices'; false for any other key. A value it cannot read leaves the choice as
// it was.
bool ApplyExtraChoice(ExtraChoices& choices, std::string_view key, std::string_view value);

// `fileText` (the settings file as it is, possibly empty) with the choices' keys
// set to `choices`: other lines stay as they were and in their order, a key that
// appears more than once is written once, missing keys are appended.
std::string WithExtraChoices(std::string_view fileText, const ExtraChoices& choices);

// Rewrites the settings file at `path` with the choices (see WithExtraChoices),
// creating its folder when missing. Atomic: a temporary file beside it, flushed to
// the disk, renamed over the old one. An empty string on success, else why not.
std::string SaveExtraChoices(const std::string& path, const ExtraChoices& choices);

}  // namespace bv
