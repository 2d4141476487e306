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
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <random>
#include <vector>

#include "bench_args.h"
#include "bench_folder.h"
#include "bench_list.h"
#include "bench_site.h"
#include "config/settings.h"
#include "download/download_job.h"
#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "download/merge_finish.h"
#include "fake_site.h"
#include "json/json_document.h"
#include "lookup/page_state.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "net/system_texts.h"
#include "play_info.h"
#include "recording_observer.h"
#include "test_gzip.h"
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

// A video page of about 2 MB: a long description and a play info with many DASH
// entries, the structure a parse walks through. Random text, so it packs about as
// tightly as a real page.
std::string LargePage() {
  std::mt19937 random(7);
  const auto token = [&random](std::size_t length) {
    static constexpr char kDigits[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kDigits[random() % 62];
    return text;
  };
  test::PlayAnswerShape playShape;
  playShape.quality = 80;
  playShape.qualities = test::StandardQualities();
  for (int i = 0; i < 2000; ++i) {
    const std::string host = "https://upos-sz-mirror" + std::to_string(i % 7) + ".example/";
    playShape.video.push_back(
        {i % 2 == 0 ? 80 : 64, i % 3 == 0 ? "hev1.1.6.L150.90" : "avc1.640032",
         host + "upgcxcode/" + token(2) + "/" + token(2) + "/" + token(9) +
             "/bench-1-30080.m4s?e=" + token(150) + "&deadline=" + token(10) +
             "&os=upos&oi=" + token(10) + "&platform=pc&upsig=" + token(32),
         "0-" + std::to_string(900 + i), std::to_string(901 + i) + "-1900", 2000000});
  }
  playShape.audio = {{30280, "mp4a.40.2", "https://upos.example/a.m4s", "0-907", "908-1500"}};
  test::VideoItem item;
  item.id = "1page";
  item.cid = "77";
  item.title = "\xE5\xA4\xA7\xE9\xA1\xB5\xE9\x9D\xA2";  // 大页面
  // Characters of the CJK block (three bytes each in UTF-8), a line break now and then.
  std::string desc;
  while (desc.size() < 500000) {
    const char32_t c = 0x4E00 + random() % 0x51A5;
    desc += static_cast<char>(0xE0 | (c >> 12));
    desc += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    desc += static_cast<char>(0x80 | (c & 0x3F));
    if (random() % 40 == 0) desc += "\\n";
  }
  item.desc = desc;
  item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
  item.pageQuality = 80;
  test::FakeSite site;
  site.AddVideo(item);
  return site.VideoPageText(item.id);
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of each step of a parse.
struct ParseSteps {
  double gunzip = 0, convert = 0, extract = 0, json = 0;
  double Total() const { return gunzip + convert + extract + json; }
};

// What a job does with a fetched page, up to the values it reads.
ParseSteps ParsePage(const Bytes& compressed, std::size_t& read) {
  ParseSteps steps;
  double mark = ProcessCpuSeconds();
  const auto lap = [&mark](double& step) {
    const double now = ProcessCpuSeconds();
    step = now - mark;
    mark = now;
  };
  const Bytes unpacked = Gunzip(compressed);
  lap(steps.gunzip);
  const Text page = Utf8ToAnsi(unpacked);
  lap(steps.convert);
  const std::vector<Text> states = ExtractPageState(page, VideoPageMarker);
  lap(steps.extract);
  if (states.size() != 3) throw std::runtime_error("the page has no play info");
  JsonDocument playInfo;
  playInfo.Parse(states[1]);
  read += playInfo.GetText("data.dash.video[0].baseUrl").size();
  read += playInfo.GetText("data.dash.audio[0].SegmentBase.Initialization").size();
  read += static_cast<std::size_t>(playInfo.Count("data.dash.video"));
  read += playInfo.GetText("data.accept_description").size();
  JsonDocument pageState;
  pageState.Parse(states[2]);
  read += pageState.GetText("videoData.title").size() + pageState.GetText("videoData.desc").size();
  lap(steps.json);
  return steps;
}

// One parse, kept out of line so that callgrind can count its instructions alone
// (--toggle-collect).
[[gnu::noinline]] std::size_t MeasuredParse(const Bytes& compressed) {
  std::size_t read = 0;
  ParsePage(compressed, read);
  return read;
}

// The instructions of one parse, beside those of `gzip -d` of the same file: a
// parse of the page in FILE (as `parse` wrote it) after one that warms up what a
// running program has ready (the code page tables, the allocator's pools).
int ParseOnce(const Options& options) {
  const Bytes compressed = ReadFileBytes(options.Text("page"));
  std::size_t read = 0;
  ParsePage(compressed, read);
  read = MeasuredParse(compressed);
  std::cout << "read=" << read << std::endl;
  return 0;
}

int Parse(const Options& options) {
  const std::string path = options.Text("page");
  const std::string page = LargePage();
  const std::string compressed = test::GzipCompress(page);
  std::ofstream(path, std::ios::binary) << compressed;
  const int runs = static_cast<int>(options.Number("runs", 15));
  std::vector<double> ours, gzip, gunzip, convert, extract, json;
  std::size_t read = 0;
  for (int i = 0; i < runs; ++i) {
    const ParseSteps steps = ParsePage(compressed, read);
    ours.push_back(steps.Total());
    gunzip.push_back(steps.gunzip);
    convert.push_back(steps.convert);
    extract.push_back(steps.extract);
    json.push_back(steps.json);
    const double childBefore = ChildrenCpuSeconds();
    const ConsoleResult result = RunConsoleCommand("gzip", {"-dc", Utf8ToAnsi(path)});
    gzip.push_back(ChildrenCpuSeconds() - childBefore);
    // The runner hands the output over converted to code page 936, so only its
    // presence is checked.
    if (result.exitStatus != 0 || result.output.empty())
      throw std::runtime_error("gzip -d failed: " + result.output);
  }
  std::cout << "ours_ms=" << Median(ours) * 1000 << " gzip_ms=" << Median(gzip) * 1000
            << " gunzip_ms=" << Median(gunzip) * 1000 << " convert_ms=" << Median(convert) * 1000
            << " extract_ms=" << Median(extract) * 1000 << " json_ms=" << Median(json) * 1000
            << " page_bytes=" << page.size() << " gzip_bytes=" << compressed.size()
            << " read=" << read / static_cast<std::size_t>(runs) << std::endl;
  return 0;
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

    ::sync();
    const Text output = job.outputFolder + "tool.mp4";
    const Text audio = Utf8ToAnsi(audioPath);
    const Clock::time_point toolBegun = Clock::now();
    const ConsoleResult result =
        RunConsoleCommand(MediaToolPath(settings.programDirectory),
                          MediaToolArguments(Utf8ToAnsi(videoPath), &audio, output));
    tool.push_back(Seconds(Clock::now() - toolBegun));
    if (result.exitStatus != 0) throw std::runtime_error("ffmpeg failed: " + result.output);
    DeleteFileAt(output);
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
