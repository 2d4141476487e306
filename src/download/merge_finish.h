#pragma once
// Joining the part files and letting the media tool copy the streams into the MP4.

#include <string_view>
#include <vector>

#include "download/job_observer.h"
#include "download/ranged_transfer.h"
#include "net/text.h"

namespace bv {

struct DownloadJob;

// What ffmpeg prints when a conversion has started.
inline constexpr std::string_view kMediaToolStartLine = "Press [q] to stop, [?] for help";

// ProgramDirectory/ffmpeg/ffmpeg when that file exists, else "ffmpeg" from PATH.
Text MediaToolPath(const Text& programDirectory);
// ProgramDirectory/player/player when that file exists, else "xdg-open".
Text PlayerPath(const Text& programDirectory);

// The media tool's arguments: copy the joined video (and the joined audio, when
// given) into `output` without re-encoding.
std::vector<Text> MediaToolArguments(const Text& joinedVideo, const Text* joinedAudio,
                                     const Text& output);

// Creates `joined` empty, then moves parts 1..partCount of the stage into it one by
// one (read, delete, append).
void JoinStream(DownloadJob& job, const Text& joined, std::int64_t partCount, StreamStage stage);

// Where the job's finished file goes, once its streams are chosen.
Text JobOutputPath(const DownloadJob& job);

// Joins the parts, runs the media tool and reports: "下载完成,目录:" + output and
// the question whether to open it (Yes starts the player detached). A failed
// conversion shows the tool's output and leaves no output file.
JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts);

}  // namespace bv
