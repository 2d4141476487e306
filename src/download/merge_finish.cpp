#include "download/merge_finish.h"

#include "download/download_job.h"
#include "download/file_names.h"
#include "net/system_texts.h"
#include "util/console_runner.h"
#include "util/files.h"

namespace bv {
namespace {

void DeleteIfPresent(const Text& path) {
  if (FileExists(path)) DeleteFileAt(path);
}

}  // namespace

Text MediaToolPath(const Text& programDirectory) {
  const Text bundled = programDirectory + "/ffmpeg/ffmpeg";
  return FileExists(bundled) ? bundled : Text("ffmpeg");
}

Text PlayerPath(const Text& programDirectory) {
  const Text bundled = programDirectory + "/player/player";
  return FileExists(bundled) ? bundled : Text("xdg-open");
}

std::vector<Text> MediaToolArguments(const Text& joinedVideo, const Text* joinedAudio,
                                     const Text& output) {
  if (joinedAudio) return {"-i", joinedVideo, "-i", *joinedAudio, "-codec", "copy", output};
  return {"-i", joinedVideo, "-vcodec", "copy", "-acodec", "copy", output};
}

void JoinStream(DownloadJob& job, const Text& joined, std::int64_t partCount, StreamStage stage) {
  job.ownFiles.push_back(joined);
  WriteWholeFile(joined, {});
  const Text partBase = PartBaseName(job.EncodedTitle);
  for (std::int64_t part = 1; part <= partCount; ++part) {
    const Text path = PartFilePath(job.cacheFolder, partBase, part, stage);
    const std::optional<Bytes> content = ReadWholeFile(path);
    DeleteFileAt(path);
    if (content) AppendToFile(joined, *content);
  }
}

Text JobOutputPath(const DownloadJob& job) {
  // Episodes and single files carry "-" + label (empty for videos); DASH videos not.
  // A part's label keeps the parts of one video apart.
  const bool withLabel = job.choice.form == StreamForm::SingleFile ||
                         job.kind == JobKind::Episode || !job.EncodedLabel.empty();
  return OutputFilePath(job.outputFolder, job.EncodedTitle, job.EncodedLabel, withLabel);
}

JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts) {
  JobObserver& observer = job.observer;
  const Text digest = DigestName(job.EncodedTitle);
  const bool single = job.choice.form == StreamForm::SingleFile;
  Text joinedVideo;
  std::optional<Text> joinedAudio;
  if (single) {
    observer.SetStatus(Texts().joiningVideo);
    joinedVideo = JoinedFilePath(job.outputFolder, digest, StreamStage::Video);
    JoinStream(job, joinedVideo, parts.video, StreamStage::Video);
    observer.ResetProgress();
  } else {
    observer.SetStatus(Texts().joiningAudioVideo);
    joinedVideo = JoinedFilePath(job.cacheFolder, digest, StreamStage::Video);
    JoinStream(job, joinedVideo, parts.video, StreamStage::Video);
    if (parts.audio) {
      joinedAudio = JoinedFilePath(job.cacheFolder, digest, StreamStage::Audio);
      JoinStream(job, *joinedAudio, *parts.audio, StreamStage::Audio);
    }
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
  const ConsoleResult result = RunConsoleCommand(
      MediaToolPath(job.settings.programDirectory),
      MediaToolArguments(joinedVideo, joinedAudio ? &*joinedAudio : nullptr, output), options);
  // The start-up line alone also appears when ffmpeg fails while copying; only a
  // clean exit means the file is complete.
  const bool converted =
      result.started && result.exitStatus == 0 && ContainsText(result.output, kMediaToolStartLine);
  if (!converted) {
    if (job.StopRequested()) return {JobOutcome::Stopped};  // the worker removes the job's files
    DeleteIfPresent(output);
    // The joined files stay, as a record of what was fetched.
    job.ownFiles.clear();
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
