#include "download/merge_finish.h"

#include <algorithm>

#include "download/download_job.h"
#include "download/file_names.h"
#include "net/system_texts.h"
#include "util/console_runner.h"
#include "util/files.h"
#include "util/program_files.h"

namespace bv {
namespace {

void DeleteIfPresent(const Text& path) {
  if (FileExists(path)) DeleteFileAt(path);
}

}  // namespace

Text MediaToolPath(const Text& programDirectory) {
  const Text bundled = programDirectory + "/ffmpeg/ffmpeg";
  return IsTrustedProgramFile(bundled) ? bundled : Text("ffmpeg");
}

Text PlayerPath(const Text& programDirectory) {
  const Text bundled = programDirectory + "/player/player";
  return IsTrustedProgramFile(bundled) ? bundled : Text("xdg-open");
}

std::vector<Text> MediaToolArguments(const Text& joinedVideo, const Text* joinedAudio,
                                     const Text& output) {
  if (joinedAudio) return {"-i", joinedVideo, "-i", *joinedAudio, "-codec", "copy", output};
  return {"-i", joinedVideo, "-vcodec", "copy", "-acodec", "copy", output};
}

bool JoinStream(DownloadJob& job, const Text& joined, const StreamParts& parts, StreamStage stage) {
  job.ownFiles.push_back(joined);
  const Text partBase = PartBaseName(job.EncodedTitle);
  std::vector<Text> paths;
  for (std::int64_t part = 1; part <= parts.count; ++part)
    paths.push_back(PartFilePath(job.cacheFolder, partBase, part, stage));
  FileOutcome joinedOutcome = JoinWorkFiles(
      paths, joined, static_cast<std::uint64_t>(std::max<std::int64_t>(parts.total, 0)));
  if (joinedOutcome) return true;
  if (!job.fileFailure) job.fileFailure = std::move(joinedOutcome);
  return false;
}

Text JobOutputPath(const DownloadJob& job) {
  // Episodes and single files carry "-" + label (empty for videos); DASH videos not.
  // A part's label keeps the parts of one video apart.
  const bool withLabel = job.choice.form == StreamForm::SingleFile ||
                         job.kind == JobKind::Episode || !job.EncodedLabel.empty();
  return OutputFilePath(job.outputFolder, job.EncodedTitle, job.EncodedLabel, withLabel);
}

Text FileFailureText(const FileOutcome& failure) {
  return Texts().writeFailed + failure.path + " (" + failure.cause + ")";
}

JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts) {
  JobObserver& observer = job.observer;
  const Text digest = DigestName(job.EncodedTitle);
  const bool single = job.choice.form == StreamForm::SingleFile;
  Text joinedVideo;
  std::optional<Text> joinedAudio;
  bool joined = false;
  if (single) {
    observer.SetStatus(Texts().joiningVideo);
    joinedVideo = JoinedFilePath(job.outputFolder, digest, StreamStage::Video);
    joined = JoinStream(job, joinedVideo, parts.video, StreamStage::Video);
    observer.ResetProgress();
  } else {
    observer.SetStatus(Texts().joiningAudioVideo);
    joinedVideo = JoinedFilePath(job.cacheFolder, digest, StreamStage::Video);
    joined = JoinStream(job, joinedVideo, parts.video, StreamStage::Video);
    if (joined && parts.audio) {
      joinedAudio = JoinedFilePath(job.cacheFolder, digest, StreamStage::Audio);
      joined = JoinStream(job, *joinedAudio, *parts.audio, StreamStage::Audio);
    }
  }
  if (!joined) {
    // A cut-short stream would still convert; nothing of the job may pass for done.
    job.RemoveOwnFiles();
    if (job.StopRequested()) return {JobOutcome::Stopped};
    const Text message = job.fileFailure ? FileFailureText(*job.fileFailure) : Text();
    if (!message.empty()) job.Notice(message);
    return {JobOutcome::DiskFailed, {}, message};
  }
  observer.SetStatus(Texts().converting);
  if (job.StopRequested()) return {JobOutcome::Stopped};

  const Text output = JobOutputPath(job);
  // The tool must never meet an existing output: it would ask before overwriting.
  DeleteIfPresent(output);
  job.ownFiles.push_back(output);

  ConsoleOptions options;
  // A stop ends the job's own ffmpeg (by the id of the child it started).
  options.stop = job.stop;
  // Only the end of what ffmpeg says matters for the message box.
  options.keepLastBytes = kMediaToolOutputKept;
  options.watchText = kMediaToolStartLine;
  const ConsoleResult result = RunConsoleCommand(
      MediaToolPath(job.settings.programDirectory),
      MediaToolArguments(joinedVideo, joinedAudio ? &*joinedAudio : nullptr, output), options);
  // The start-up line alone also appears when ffmpeg fails while copying; only a
  // clean exit means the file is complete.
  const bool converted = result.started && result.exitStatus == 0 && result.sawWatchText;
  if (!converted) {
    if (job.StopRequested()) return {JobOutcome::Stopped};  // the worker removes the job's files
    // Neither the output nor the joined files stay: each failure would otherwise
    // leave one more full copy of the video behind.
    job.RemoveOwnFiles();
    job.Notice(result.output);
    return {JobOutcome::MediaToolFailed, {}, result.output};
  }
  // RunConsoleCommand returned after ffmpeg ended and was reaped, so there is no
  // process of ours left to end; ending one by name could hit another program's.
  DeleteFileAt(joinedVideo);
  if (joinedAudio) DeleteFileAt(*joinedAudio);
  job.ownFiles.clear();
  observer.SetStatus(Texts().downloadDoneFolder + output);
  if (job.AskYesNo(Texts().openVideoQuestion))
    StartDetached(PlayerPath(job.settings.programDirectory), {output});
  return {JobOutcome::Done, output};
}

}  // namespace bv
