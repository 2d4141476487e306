#pragma once
// What a job saves beside (or instead of) the video, each asked for on its own.
// Every option is off by default, and a job with all of them off makes exactly the
// requests and files it always has.

#include <string>
#include <vector>

namespace bv {

struct ExtraOptions {
  // Subtitle tracks as "<output name>.<language>.srt"; people-made tracks only
  // unless aiSubtitles (which alone also asks for subtitles).
  bool subtitles = false;
  std::vector<std::string> subtitleLanguages;  // "zh-Hans", "en"; empty: all
  bool aiSubtitles = false;
  // The bullet comments as "<output name>.danmaku.ass".
  bool danmaku = false;
  // The cover picture as "<output name>.jpg" (or its real type); embedCover also
  // puts a JPEG or PNG cover into the MP4 as its cover art.
  bool cover = false;
  bool embedCover = false;
  // Title, uploader, date, description, address and chapters inside the output.
  bool metadata = false;
  // The sound alone: the best AAC stream as ".m4a"; with hiResAudio the lossless
  // stream (".flac") or Dolby audio first, where the site offers them.
  bool audioOnly = false;
  bool hiResAudio = false;
  // The play information of every form the site has (4K, HDR, Dolby, 8K, AV1).
  bool allQualities = false;

  bool WantsSubtitles() const { return subtitles || aiSubtitles; }
  // Whether anything beside the streams is fetched after them.
  bool WantsSideItems() const {
    return WantsSubtitles() || danmaku || cover || embedCover || metadata;
  }
};

}  // namespace bv
