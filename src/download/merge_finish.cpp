#include "download/merge_finish.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "download/download_job.h"
#include "download/file_names.h"
#include "download/mp4_check.h"
#include "download/side_items.h"
#include "download/stream_selection.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "util/console_runner.h"
#include "util/files.h"
#include "util/program_files.h"

namespace bv {
namespace {

// The concat list's name in the job's work folder.
constexpr std::string_view kConcatListName = "pieces.ffconcat";

bool EndsWith(const Text& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void DeleteIfPresent(const Text& path) {
  if (FileExists(path)) DeleteFileAt(path);
}

Text FolderOf(const Text& path) {
  const std::size_t slash = path.rfind('/');
  return slash == Text::npos ? Text(".") : path.substr(0, slash + 1);
}

Text NameOf(const Text& path) {
  const std::size_t slash = path.rfind('/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

// Flushes the file or folder at `path` to the disk.
Result<void> Flush(const Text& path, int flags) {
  UniqueFd fd(::open(NativePath(path).c_str(), flags | O_CLOEXEC));
  if (!fd) return Fail(FileFailure(path, errno));
  if (::fsync(fd.get()) != 0) return Fail(FileFailure(path, errno));
  return {};
}

// The finished file under its final name, surviving a power cut from here on:
// flushed, renamed over whatever was there, and the rename flushed with its folder.
}  // namespace

Result<void> PlaceFinishedFile(const Text& temporary, const Text& output) {
  if (Result<void> flushed = Flush(temporary, O_RDONLY); !flushed) return flushed;
  if (::rename(NativePath(temporary).c_str(), NativePath(output).c_str()) != 0)
    return Fail(FileFailure(output, errno));
  return Flush(FolderOf(output), O_RDONLY | O_DIRECTORY);
}

namespace {

// What the user is told about a conversion that did not end well: why the tool
// could not start, or its own words and that it was ended by a signal when it was.
Text ConversionFailureText(const Result<ConsoleRun>& run) {
  if (!run) return run.error().message;
  Text text = run->output;
  if (run->exitStatus > 128) {
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += Texts().mediaToolKilled + std::to_string(run->exitStatus - 128);
  }
  return text;
}

// The arguments for the job's streams; a single file in several pieces is joined
// through a concat list written into the work folder (added to the job's work
// files).
Result<Text> WriteConcatList(DownloadJob& job, const TransferredStreams& streams) {
  std::vector<Text> pieces;
  for (const TransferredStream& piece : streams.video) pieces.push_back(piece.file);
  const Text list = job.cacheFolder + Text(kConcatListName);
  job.streamFiles.push_back(list);
  if (!WriteWholeFile(list, ConcatList(pieces)))
    return Fail(FailureKind::Disk, std::generic_category().message(errno), list, errno);
  return list;
}

bool IsLossless(const DashStream* audio) {
  return audio && (audio->id == 30251 || audio->codecs == "fLaC" || audio->codecs == "flac");
}

// The remux of a job whose options ask for more than the MP4 of its streams.
Result<std::vector<Text>> ExtendedArguments(DownloadJob& job, const TransferredStreams& streams,
                                            const SideItems* side, const Text& temporary) {
  std::vector<Text> inputs;
  int inputCount = 0;
  if (streams.video.size() > 1) {
    Result<Text> list = WriteConcatList(job, streams);
    if (!list) return Fail(std::move(list).error());
    inputs = {"-f", "concat", "-safe", "0", "-i", *list};
    inputCount = 1;
  } else if (!streams.video.empty()) {
    inputs = {"-i", streams.video.front().file};
    inputCount = 1;
  }
  if (streams.audio) {
    inputs.insert(inputs.end(), {"-i", streams.audio->file});
    ++inputCount;
  }
  RemuxExtras extras;
  if (side) {
    extras.metadataFile = side->metadataFile;
    extras.coverFile = side->coverFile;
  }
  extras.audioOnly = job.extras.audioOnly;
  extras.flac =
      job.extras.audioOnly && job.choice.form == StreamForm::Dash && IsLossless(ChosenAudio(job));
  return RemuxArguments(std::move(inputs), inputCount, extras, temporary);
}

Result<std::vector<Text>> ToolArguments(DownloadJob& job, const TransferredStreams& streams,
                                        const SideItems* side, const Text& temporary) {
  if (job.extras.audioOnly || (side && (!side->metadataFile.empty() || !side->coverFile.empty())))
    return ExtendedArguments(job, streams, side, temporary);
  const Text* audio = streams.audio ? &streams.audio->file : nullptr;
  if (streams.video.size() <= 1) {
    const Text video = streams.video.empty() ? Text() : streams.video.front().file;
    return MediaToolArguments(video, audio, temporary);
  }
  Result<Text> list = WriteConcatList(job, streams);
  if (!list) return Fail(std::move(list).error());
  return ConcatArguments(*list, temporary);
}

// Whether the tool's output is whole: the MP4 (or M4A) index, or a FLAC stream's
// header.
bool IsWholeOutput(const Text& path, bool flac) {
  if (!flac) return IsWholeMp4File(path);
  const std::optional<Bytes> bytes = ReadWholeFile(path);
  return bytes && bytes->size() > 42 && bytes->starts_with("fLaC");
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

std::vector<Text> MediaToolArguments(const Text& videoFile, const Text* audioFile,
                                     const Text& output) {
  if (audioFile) return {"-i", videoFile, "-i", *audioFile, "-codec", "copy", output};
  return {"-i", videoFile, "-vcodec", "copy", "-acodec", "copy", output};
}

std::vector<Text> RemuxArguments(std::vector<Text> inputs, int streamCount,
                                 const RemuxExtras& extras, const Text& output) {
  std::vector<Text> arguments = std::move(inputs);
  int next = streamCount;
  int metadata = -1;
  int cover = -1;
  if (!extras.metadataFile.empty()) {
    arguments.insert(arguments.end(), {"-f", "ffmetadata", "-i", extras.metadataFile});
    metadata = next++;
  }
  if (!extras.coverFile.empty() && !extras.audioOnly) {
    arguments.insert(arguments.end(), {"-i", extras.coverFile});
    cover = next++;
  }
  for (int input = 0; input < streamCount; ++input)
    arguments.insert(arguments.end(),
                     {"-map", std::to_string(input) + (extras.audioOnly ? ":a" : "")});
  if (cover >= 0) arguments.insert(arguments.end(), {"-map", std::to_string(cover)});
  if (metadata >= 0)
    arguments.insert(arguments.end(), {"-map_metadata", std::to_string(metadata), "-map_chapters",
                                       std::to_string(metadata)});
  arguments.insert(arguments.end(), {"-c", "copy"});
  // The picture is the second video stream: the first is the video itself.
  if (cover >= 0) arguments.insert(arguments.end(), {"-disposition:v:1", "attached_pic"});
  // The temporary name ends in ".mp4" whatever the output is: the format is named.
  if (extras.audioOnly && extras.flac) arguments.insert(arguments.end(), {"-f", "flac"});
  if (extras.audioOnly && !extras.flac)
    arguments.insert(arguments.end(), {"-f", "mp4", "-movflags", "+faststart"});
  arguments.push_back(output);
  return arguments;
}

std::vector<Text> ConcatArguments(const Text& listFile, const Text& output) {
  return {"-f", "concat", "-safe", "0", "-i", listFile, "-c", "copy", output};
}

std::string ConcatList(const std::vector<Text>& pieces) {
  std::string list = "ffconcat version 1.0\n";
  for (const Text& piece : pieces) {
    // Inside single quotes only a quote needs care: it ends the quote, is escaped
    // and opens a new one.
    std::string quoted = "'";
    for (const char c : AnsiToUtf8(NameOf(piece)))
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list += "file " + quoted + "'\n";
  }
  return list;
}

Text JobOutputPath(const DownloadJob& job) {
  // Episodes and single files carry "-" + label (empty for videos); DASH videos not.
  // A part's label keeps the parts of one video apart.
  const bool withLabel = job.choice.form == StreamForm::SingleFile ||
                         job.kind == JobKind::Episode || !job.EncodedLabel.empty();
  // A title that names nothing gives the item's id, as the site writes it.
  const Text idName = (job.kind == JobKind::Episode ? "ep" : "BV") + job.identifier;
  const Text path =
      OutputFilePath(job.outputFolder, job.EncodedTitle, job.EncodedLabel, withLabel, idName);
  if (!job.extras.audioOnly) return path;
  const bool flac = job.choice.form == StreamForm::Dash && IsLossless(ChosenAudio(job));
  return SideFilePath(path, flac ? ".flac" : ".m4a");
}

Text FileFailureText(const Failure& failure) {
  return Texts().writeFailed + failure.path + " (" + failure.message + ")";
}

namespace {

// Runs the media tool into `temporary`; a failed result (the job's files tidied,
// the user told) when it did not leave a whole file there.
std::optional<JobResult> Convert(DownloadJob& job, const TransferredStreams& streams,
                                 SideItems* side, const Text& output, const Text& temporary) {
  Result<std::vector<Text>> arguments = ToolArguments(job, streams, side, temporary);
  if (!arguments) {
    const Text message = FileFailureText(arguments.error());
    job.RemoveOwnFiles();
    job.Notice(message);
    return JobFailed(FailureKind::Disk, message);
  }
  ConsoleOptions options;
  // A stop ends the job's own ffmpeg (by the id of the child it started).
  options.stop = job.stop;
  // Only the end of what ffmpeg says matters for the message box.
  options.keepLastBytes = kMediaToolOutputKept;
  options.watchText = kMediaToolStartLine;
  const Result<ConsoleRun> run =
      RunConsoleCommand(MediaToolPath(job.settings.programDirectory), *arguments, options);
  if (streams.video.size() > 1) DeleteIfPresent(job.cacheFolder + Text(kConcatListName));
  // The start-up line alone also appears when ffmpeg fails while copying; only a
  // clean exit with a whole file means the file is complete (ffmpeg ends with 0
  // when only its trailer could not be written).
  const bool exited = run && run->exitStatus == 0 && run->sawWatchText;
  if (exited && IsWholeOutput(temporary, job.extras.audioOnly && EndsWith(output, ".flac")))
    return std::nullopt;
  // The worker removes the temporary file; the streams stay for the next run.
  if (job.StopRequested()) return JobFailed(FailureKind::Stopped);
  // The streams' files and the manifest stay: the next run only converts.
  job.RemoveOwnFiles();
  Text message = ConversionFailureText(run);
  if (exited) {
    if (!message.empty() && message.back() != '\n') message += "\n";
    message += Texts().mediaToolIncomplete + temporary;
  }
  job.Notice(message);
  return JobFailed(FailureKind::MediaTool, message);
}

}  // namespace

JobResult MergeAndFinish(DownloadJob& job, const TransferredStreams& streams, SideItems* side) {
  JobObserver& observer = job.observer;
  // Every range is in its place already; only the texts of the join remain.
  if (job.choice.form == StreamForm::SingleFile) {
    observer.SetStatus(Texts().joiningVideo);
    observer.ResetProgress();
  } else {
    observer.SetStatus(Texts().joiningAudioVideo);
  }
  observer.SetStatus(Texts().converting);
  if (job.StopRequested()) return JobFailed(FailureKind::Stopped);

  const Text output = JobOutputPath(job);
  const Text temporary = TemporaryOutputPath(output);
  // A run that was killed while converting left its temporary file: the tool
  // would ask before overwriting it. The output itself stays until the new one
  // replaces it.
  DeleteIfPresent(temporary);
  job.ownFiles.push_back(temporary);
  if (std::optional<JobResult> failed = Convert(job, streams, side, output, temporary))
    return std::move(*failed);
  // RunConsoleCommand returned after ffmpeg ended and was reaped, so there is no
  // process of ours left to end; ending one by name could hit another program's.
  if (Result<void> placed = PlaceFinishedFile(temporary, output); !placed) {
    job.RemoveOwnFiles();
    const Text message = FileFailureText(placed.error());
    job.Notice(message);
    return JobFailed(FailureKind::Disk, message);
  }
  job.ownFiles.clear();
  if (side) SaveSideFiles(job, output, *side);
  {
    // The output is complete, so the streams' files go beside the done status and
    // the question rather than before them: freeing a stream's cached pages takes
    // about half a second per GiB. The job still ends only once they are gone.
    std::jthread removal([&job] { job.RemoveWorkFiles(); });
    observer.SetStatus(Texts().downloadDoneFolder + output);
    // The video is whole whatever an extra did: what is missing is only told.
    if (side)
      for (const Text& notice : side->notices) job.Notice(notice);
    // A player that does not start is not told: the video is saved all the same.
    if (job.AskYesNo(Texts().openVideoQuestion))
      (void)StartDetached(PlayerPath(job.settings.programDirectory), {output});
  }
  return FinishedOutput(JobEnd::Done, output);
}

}  // namespace bv
