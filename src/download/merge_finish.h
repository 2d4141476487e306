#pragma once
// Letting the media tool copy the streams' files into the MP4, and the end of a job.

#include <string_view>
#include <vector>

#include "base/result.h"
#include "download/job_observer.h"
#include "download/job_transfer.h"
#include "net/text.h"
#include "util/work_files.h"

namespace bv {

struct DownloadJob;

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
std::vector<Text> MediaToolArguments(const Text& joinedVideo, const Text* joinedAudio,
                                     const Text& output);

// What the user is told about a local file that could not be written: the
// write-failed text, the path and the cause.
Text FileFailureText(const FileOutcome& failure);
Text FileFailureText(const Failure& failure);

// The finished file of the job: episodes and single files carry "-" + label.
Text JobOutputPath(const DownloadJob& job);

// Runs the media tool on the streams' files and reports: "下载完成,目录:" + output
// and the question whether to open it (Yes starts the player detached). The status
// line passes through the texts of the join first, though the ranges are already
// in place. A failed conversion shows the tool's output and leaves none of the
// job's files behind; a completed one removes the work files.
JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts);

}  // namespace bv
