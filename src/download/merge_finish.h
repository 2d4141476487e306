#pragma once
// Letting the media tool copy the streams' files into the MP4, and the end of a job.

#include <string_view>
#include <vector>

#include "base/result.h"
#include "download/job_observer.h"
#include "download/job_transfer.h"
#include "net/text.h"
#include "util/file_failure.h"

namespace bv {

struct DownloadJob;
struct SideItems;

// How much of ffmpeg's output (its end) a failed conversion shows.
inline constexpr std::size_t kMediaToolOutputKept = 64 * 1024;

// What ffmpeg prints when a conversion has started.
inline constexpr std::string_view kMediaToolStartLine = "Press [q] to stop, [?] for help";

// ProgramDirectory/ffmpeg/ffmpeg when that file exists and IsTrustedProgramFile,
// else "ffmpeg" from PATH.
Text MediaToolPath(const Text& programDirectory);
// ProgramDirectory/player/player when that file exists and IsTrustedProgramFile,
// else "xdg-open".
Text PlayerPath(const Text& programDirectory);

// The media tool's arguments: copy the video stream (and the audio stream, when
// given) into `output` without re-encoding.
std::vector<Text> MediaToolArguments(const Text& videoFile, const Text* audioFile,
                                     const Text& output);
// What the remux writes beside copying the streams, when a job's options ask for
// more than the MP4 of its streams.
struct RemuxExtras {
  Text metadataFile;  // an ffmetadata file: tags and chapters
  Text coverFile;     // a JPEG or PNG, attached as the cover art
  bool audioOnly = false;
  bool flac = false;  // audio only, lossless: a FLAC file rather than an M4A
};
// The arguments for `inputs` (each input's "-i …" with what goes before it; one
// for each of `streamCount` streams' files) with the extras: every stream of the
// inputs (or only their audio), the cover after them, tags and chapters from the
// metadata file, all copied.
std::vector<Text> RemuxArguments(std::vector<Text> inputs, int streamCount,
                                 const RemuxExtras& extras, const Text& output);

// The arguments that join the pieces a concat list names, one after another and
// without re-encoding, into `output`.
std::vector<Text> ConcatArguments(const Text& listFile, const Text& output);

// The concat list of `pieces` (files in one folder, in the order they play),
// naming each by its name alone, quoted, so the list holds no path and the tool
// takes them from the list's own folder.
std::string ConcatList(const std::vector<Text>& pieces);

// What the user is told about a local file that could not be written: the
// write-failed text, the path and the cause.
Text FileFailureText(const Failure& failure);

// The finished file of the job: episodes and single files carry "-" + label. The
// sound alone ends in ".m4a", or ".flac" for the lossless stream.
Text JobOutputPath(const DownloadJob& job);

// Flushes `temporary`, renames it over `path` and flushes the folder: the file
// survives a power cut from here on.
Result<void> PlaceFinishedFile(const Text& temporary, const Text& path);

// Runs the media tool on the streams' files (a single file's pieces joined one
// after another) and reports: "下载完成,目录:" + output and the question whether to
// open it (Yes starts the player detached). The status line passes through the
// texts of the join first, though the ranges are already in place.
//
// The tool writes a temporary file beside the output (TemporaryOutputPath), which
// takes the output's name, replacing any file there, only once the tool has ended
// well and the file is on the disk (flushed, renamed, the folder flushed); only
// then are the work files removed. A failed conversion shows the tool's output (or
// what the disk said), removes the temporary file and keeps the streams' files
// with the manifest, so the next run of the job only converts.
//
// `side` (when given) adds its tags, chapters and cover art to the remux; its side
// files are written once the output is whole, and what could not be had is told
// after "下载完成".
JobResult MergeAndFinish(DownloadJob& job, const TransferredStreams& streams,
                         SideItems* side = nullptr);

}  // namespace bv
