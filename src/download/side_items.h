#pragma once
// The extras a job saves beside its output (subtitles, danmaku, the cover) and the
// inputs it adds to the remux (tags and chapters, cover art). Everything is fetched
// after the streams and before the remux; the side files are written once the
// output is whole. An extra that cannot be had is a notice, never a failed job.

#include <string>
#include <vector>

#include "net/text.h"

namespace bv {

struct DownloadJob;

struct SideFile {
  std::string suffix;  // after the output's name without ".mp4": ".zh-Hans.srt"
  std::string bytes;
  Text savedText;  // the status line's text before the path: "已保存字幕: "
};

struct SideItems {
  std::vector<SideFile> files;
  // In the job's work folder, for the remux; empty when not wanted or not had.
  Text metadataFile;
  Text coverFile;
  // What could not be had, told once the job is done.
  std::vector<Text> notices;
};

// Fetches and prepares what the job's options ask for; nothing (and no request)
// when they ask for nothing beside the streams. The work files it writes are added
// to job.streamFiles, so they go with the work folder.
SideItems PrepareSideItems(DownloadJob& job);

// The path of a side file: `output` without its ".mp4" (or other extension) +
// `suffix`.
Text SideFilePath(const Text& output, std::string_view suffix);

// Writes each side file beside `output` (a temporary name, flushed, renamed over
// what was there), telling the status line about each; failures join
// items.notices.
void SaveSideFiles(DownloadJob& job, const Text& output, SideItems& items);

}  // namespace bv
