#include "download/merge_finish.h"

#include <algorithm>
#include <thread>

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

Text FileFailureText(const Failure& failure) {
  return Texts().writeFailed + failure.path + " (" + failure.message + ")";
}

JobResult MergeAndFinish(DownloadJob& job, const TransferredParts& parts) {
  JobObserver& observer = job.observer;
  // Every range is in its place already; only the texts of the join remain.
  if (job.choice.form == StreamForm::SingleFile) {
    observer.SetStatus(Texts().joiningVideo);
    observer.ResetProgress();
  } else {
    observer.SetStatus(Texts().joiningAudioVideo);
  }
  const Text& video = parts.video.file;
  const Text* audio = parts.audio ? &parts.audio->file : nullptr;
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
  const ConsoleResult result = RunConsoleCommand(MediaToolPath(job.settings.programDirectory),
                                                 MediaToolArguments(video, audio, output), options);
  // The start-up line alone also appears when ffmpeg fails while copying; only a
  // clean exit means the file is complete.
  const bool converted = result.started && result.exitStatus == 0 && result.sawWatchText;
  if (!converted) {
    // The worker removes the output; the streams stay for the next run.
    if (job.StopRequested()) return {JobOutcome::Stopped};
    // Neither the output nor the streams' files stay: each failure would otherwise
    // leave one more full copy of the video behind, and the tool would refuse the
    // same streams again.
    job.RemoveOwnFiles();
    job.RemoveWorkFiles();
    job.Notice(result.output);
    return {JobOutcome::MediaToolFailed, {}, result.output};
  }
  // RunConsoleCommand returned after ffmpeg ended and was reaped, so there is no
  // process of ours left to end; ending one by name could hit another program's.
  job.ownFiles.clear();
  {
    // The output is complete, so the streams' files go beside the done status and
    // the question rather than before them: freeing a stream's cached pages takes
    // about half a second per GiB. The job still ends only once they are gone.
    std::jthread removal([&job] { job.RemoveWorkFiles(); });
    observer.SetStatus(Texts().downloadDoneFolder + output);
    if (job.AskYesNo(Texts().openVideoQuestion))
      StartDetached(PlayerPath(job.settings.programDirectory), {output});
  }
  return {JobOutcome::Done, output};
}

}  // namespace bv
