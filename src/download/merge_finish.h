#pragma once
// Joining the part files and letting the media tool copy the streams into the MP4.

#include <string_view>
#include <vector>

#include "download/job_observer.h"
#include "download/ranged_transfer.h"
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

// The media tool's arguments: copy the joined video (and the joined audio, when
// given) into `output` without re-encoding.
std::vector<Text> MediaToolArguments(const Text& joinedVideo, const Text* joinedAudio,
                                     const Text& output);

// What the user is told about a local file that could not be written: the
// write-failed text, the path and the cause.
Text FileFailureText(const FileOutcome& failure);

// The finished file of the job: episodes and single files carry "-" + label.
Text JobOutputPath(const DownloadJob& job);

// Writes parts 1..count of the stage into `joined`, one after another. Every read
// and write is checked, and the parts are deleted only once `joined` holds the
// probed total. False (with job.fileFailure saying where and why, and no joined
// file left) otherwise.
bool JoinStream(DownloadJob& job, const Text& joined, const StreamParts& parts, StreamStage stage);

// Joins the parts, runs the media tool and reports: "下载完成,目录:" + output and
// the question whether to open it (Yes starts the player detached). A failed join
// shows the write failure; a failed conversion shows the tool's output. Either
// leaves none of the job's files behind.
JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts);

}  // namespace bv
