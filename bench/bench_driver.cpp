// bvbench-driver: the measurements of bench/run that run the core's own code.
//
//   transfer --content ORIGIN --video FILE --audio FILE [--connections N]
//       One real download job (RunDownloadJob, as the window starts it) of the
//       benchmark item whose streams the content server at ORIGIN serves; the site
//       is a fake one in this process. Prints the seconds from the job's start
//       until its merge begins (and both moments on the monotonic clock), the bytes
//       of both streams, whether the finished MP4 came out, and the process's peak
//       resident size. Without --connections, the default of the settings.
//   parse --page FILE [--runs N]
//       Writes a gzip page of about 2 MB to FILE, then times (CPU, median of N)
//       one parse of it as a job does it against `gzip -d` of the same file.
//   parse-once --page FILE
//       One parse of the page FILE (written by `parse`) after a first one that
//       warms up, in the function MeasuredParse: for callgrind's instruction
//       counts (bench/run --callgrind).
//   list --site ORIGIN --list ADDRESS [--work DIR]
//       A whole list fetched the way bvsave-cli gets it (see bench_list.h).
//   merge --video FILE --audio FILE --work DIR [--runs N]
//       Writes the pair as a job leaves its streams' files, then times (wall
//       clock, median of N) MergeAndFinish up to its done status, and up to its
//       return (the work files removed), against the media tool alone on the
//       same streams.
//
// Every figure is printed as name=value on one line.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <vector>

#include "bench_args.h"
#include "bench_figures.h"
#include "bench_folder.h"
#include "bench_list.h"
#include "bench_parse.h"
#include "bench_site.h"
#include "config/settings.h"
#include "download/download_job.h"
#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "download/merge_finish.h"
#include "fake_site.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "recording_observer.h"
#include "transfer/range_plan.h"
#include "transfer/ranged_transfer.h"
#include "util/console_runner.h"
#include "util/files.h"

namespace bv::bench {
namespace {

using Clock = std::chrono::steady_clock;

// An observer that also notes when each status text came.
class TimedObserver : public test::RecordingObserver {
 public:
  void SetStatus(const Text& text) override {
    {
      std::lock_guard lock(mutex_);
      statuses_.emplace_back(Clock::now(), text);
    }
    RecordingObserver::SetStatus(text);
  }

  void ForgetTimes() {
    std::lock_guard lock(mutex_);
    statuses_.clear();
  }

  // When the first status text equal to `text` came.
  std::optional<Clock::time_point> TimeOf(const Text& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& [when, status] : statuses_)
      if (status == text) return when;
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, Text>> statuses_;
};

long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The steady clock is CLOCK_MONOTONIC, the clock `perf record -k CLOCK_MONOTONIC`
// stamps its samples with: bench/run --profile keeps to the transfer by these.
double SinceClockStart(Clock::time_point when) {
  return Seconds(when.time_since_epoch());
}

int Transfer(const Options& options) {
  const std::string contentOrigin = options.Text("content");
  const std::string video = options.Text("video");
  const std::string audio = options.Text("audio");
  test::FakeSite site;
  AddBenchItem(site, contentOrigin, FileInitializationRange(video), FileInitializationRange(audio));
  const TemporaryFolder home(options.Text("work", std::filesystem::temp_directory_path()));

  // "Open the video?" is answered No: no player in a benchmark.
  TimedObserver observer;
  JobRequest request;
  request.kind = IdKind::Video;
  request.identifier = kItemId;
  request.qualityIndex = 0;
  request.settings.siteOrigin = site.origin();
  request.settings.apiOrigin = site.origin();
  request.settings.sessionCookie = kSession;
  request.settings.programDirectory = Utf8ToAnsi(home.path().string());
  // Without --connections the job runs at the settings' default, as a user's would:
  // from 4 in flight, adapting to what the link gives.
  if (options.Has("connections"))
    request.settings.connections = static_cast<int>(options.Number("connections", 1));
  else
    request.settings.adaptiveConnections = true;

  const Clock::time_point begun = Clock::now();
  {
    DownloadJobs jobs;
    if (!jobs.Start(request, observer)) throw std::runtime_error("the job did not start");
    jobs.Wait();
  }
  const std::optional<Clock::time_point> merging = observer.TimeOf(Texts().joiningAudioVideo);
  bool finished = false;
  for (const auto& entry : std::filesystem::directory_iterator(home.path() / "moive"))
    finished = finished || entry.path().extension() == ".mp4";
  std::cout << "seconds=" << (merging ? Seconds(*merging - begun) : -1.0)
            << " bytes=" << FileBytes(video) + FileBytes(audio) << " ok=" << (finished ? 1 : 0)
            << " peak_kib=" << PeakResidentKib() << std::fixed << std::setprecision(6)
            << " started_at=" << SinceClockStart(begun)
            << " merging_at=" << (merging ? SinceClockStart(*merging) : 0.0) << std::endl;
  return finished ? 0 : 1;
}

// A stream's file as TransferStream leaves it: every range in place in the work
// folder.
TransferredStream WriteStream(DownloadJob& job, const std::string& bytes, StreamStage stage) {
  const RangePlan plan = PlanRanges(static_cast<std::int64_t>(bytes.size()));
  const Text path = StreamFilePath(job, stage);
  if (!WriteWholeFile(path, bytes)) throw std::runtime_error("cannot write a stream file");
  job.streamFiles.push_back(path);
  return {plan.rangeCount, plan.total, path};
}

// The media tool alone on the same streams, as a yardstick for the merge.
double TimeMediaToolAlone(const Settings& settings, const Text& outputFolder,
                          const std::string& videoPath, const std::string& audioPath) {
  ::sync();
  const Text output = outputFolder + "tool.mp4";
  const Text audio = Utf8ToAnsi(audioPath);
  const Clock::time_point begun = Clock::now();
  const Result<ConsoleRun> result =
      RunConsoleCommand(MediaToolPath(settings.programDirectory),
                        MediaToolArguments(Utf8ToAnsi(videoPath), &audio, output));
  const double seconds = Seconds(Clock::now() - begun);
  if (!result) throw std::runtime_error(result.error().message);
  if (result->exitStatus != 0) throw std::runtime_error("ffmpeg failed: " + result->output);
  DeleteFileAt(output);
  return seconds;
}

int Merge(const Options& options) {
  const std::string videoPath = options.Text("video");
  const std::string audioPath = options.Text("audio");
  const std::string videoBytes = ReadFileBytes(videoPath);
  const std::string audioBytes = ReadFileBytes(audioPath);
  const TemporaryFolder home(options.Text("work", std::filesystem::temp_directory_path()));
  const int runs = static_cast<int>(options.Number("runs", 3));

  TimedObserver observer;
  Settings settings;
  settings.programDirectory = Utf8ToAnsi(home.path().string());
  const std::stop_source stop;
  std::vector<double> ours, whole, join, tool;
  for (int i = 0; i < runs; ++i) {
    DownloadJob job(observer, test::RequestWithSettings(settings), stop.get_token());
    job.kind = JobKind::Video;
    job.choice.form = StreamForm::Dash;
    job.EncodedTitle = EncodedTitle("bench");
    job.cacheFolder = CacheFolder(settings.programDirectory);
    job.outputFolder = OutputFolder(settings.programDirectory);
    MakeSureDirectoryPathExists(job.cacheFolder);
    MakeSureDirectoryPathExists(job.outputFolder);
    TransferredStreams parts;
    parts.video = {WriteStream(job, videoBytes, StreamStage::Video)};
    parts.audio = WriteStream(job, audioBytes, StreamStage::Audio);
    observer.ClearEvents();
    observer.ForgetTimes();
    // The streams were written just now: their write-back must not land in the
    // measurement (a download writes them over minutes).
    ::sync();

    const Clock::time_point begun = Clock::now();
    const JobResult finished = MergeAndFinish(job, parts);
    whole.push_back(Seconds(Clock::now() - begun));
    if (!MadeOutput(finished)) throw std::runtime_error("the merge did not finish");
    const auto done = observer.TimeOf(Texts().downloadDoneFolder + finished->outputPath);
    if (!done) throw std::runtime_error("the merge did not finish");
    // The user has the file when the done status shows; the work files' removal
    // overlaps the question after it.
    ours.push_back(Seconds(*done - begun));
    if (const auto joined = observer.TimeOf(Texts().converting))
      join.push_back(Seconds(*joined - begun));
    std::filesystem::remove_all(home.path() / "moive");
    MakeSureDirectoryPathExists(job.outputFolder);

    tool.push_back(TimeMediaToolAlone(settings, job.outputFolder, videoPath, audioPath));
  }
  std::cout << "ours_s=" << Median(ours) << " whole_s=" << Median(whole)
            << " join_s=" << (join.empty() ? -1.0 : Median(join)) << " ffmpeg_s=" << Median(tool)
            << " bytes=" << videoBytes.size() + audioBytes.size() << std::endl;
  return 0;
}

}  // namespace
}  // namespace bv::bench

int main(int argc, char** argv) {
  using namespace bv::bench;
  try {
    if (argc < 2) throw std::runtime_error("usage: bvbench-driver transfer|parse|merge|list ...");
    const std::string command = argv[1];
    const Options options(argc, argv, 2);
    if (command == "transfer") return Transfer(options);
    if (command == "parse") return Parse(options);
    if (command == "parse-once") return ParseOnce(options);
    if (command == "merge") return Merge(options);
    if (command == "list") return RunListBench(options);
    throw std::runtime_error("unknown command " + command);
  } catch (const std::exception& error) {
    std::cerr << "bvbench-driver: " << error.what() << std::endl;
    return 1;
  }
}
