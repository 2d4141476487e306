/*
 * Sets up and inspects whole download jobs for the tests. The constructor fills a content server
 * with generated streams and points the settings at a fake site; the play information builders
 * produce answers that lead to those streams. A test calls PrepareRequest and then RunJob, which
 * combines the prepared request with the current state and waits for the job to end. The remaining
 * helpers read the cache folder, the resume record and the server's request log, and work out
 * which byte ranges a resumed transfer should ask for.
 */
#include "download_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "download/download_job.h"
#include "download/download_jobs.h"
#include "download/file_names.h"
#include "download/job_transfer.h"
#include "net/code_pages.h"
#include "poll_until.h"
#include "short_retry_pauses.h"
#include "transfer/range_plan.h"
#include "util/console_runner.h"

namespace bv::test {

Result<TransferredStream> TransferJobStream(DownloadJob& job, const std::string& address,
                                      const Text& probeRange, StreamStage stage) {
  // An empty address turns into an empty list, not a list with one empty entry, so a test can run
  // a transfer that has no address to try.
  const std::vector<std::string> addresses =
      address.empty() ? std::vector<std::string>{} : std::vector<std::string>{address};
  return TransferStream(JobTransferOptions(job), job.observer, addresses, probeRange,
                        StreamTarget{StreamFilePath(job, stage), stage, {}, 0});
}

// Order 2 gives "/upgcxcode/98/34/123498/123498-2-15.flv", and its backup
// "/backup/123498-2-15.flv". The constructor registers both under these names, so play information
// and request checks must build paths here too.
std::string PiecePath(int order, bool backup) {
  return std::string(backup ? "/backup" : "/upgcxcode/98/34/123498") + "/123498-" +
         std::to_string(order) + "-15.flv";
}

ProbedFile Probe(const std::filesystem::path& file) {
  // These options make ffprobe print bare key=value lines, without section headers, which the loop
  // below splits by prefix.
  const Result<ConsoleRun> result = RunConsoleCommand(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                  "default=noprint_wrappers=1", Utf8ToAnsi(file.string())});
  ProbedFile probed;
  // A probe that could not start reads as a file without streams.
  std::istringstream lines(result ? result->output : Text());
  for (std::string line; std::getline(lines, line);) {
    // The offsets 11 and 9 are the lengths of "codec_name=" and "duration=" and must change with
    // them. Codecs are kept in the order ffprobe lists the streams.
    if (line.starts_with("codec_name=")) probed.codecs.push_back(line.substr(11));
    if (line.starts_with("duration=")) probed.seconds = std::stod(line.substr(9));
  }
  return probed;
}

DownloadTest::DownloadTest() : media(GeneratedTestMedia()) {
  std::string folder = (std::filesystem::temp_directory_path() / "bvsave-download-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer,
  // and the final name is known only after this call.
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
  programDir = folder;
  content.AddStream(kAvcPath, media.avcVideo.bytes);
  content.AddStream(kHevcPath, media.hevcVideo.bytes);
  content.AddStream(kAudioPath, media.audio.bytes);
  content.AddStream(kSinglePath, media.singleFile.bytes);
  // Orders count from 1 while the vector counts from 0. Main and backup paths serve the same
  // bytes, so the output can't tell which was used; only the request log can.
  for (int order = 1; order <= static_cast<int>(media.flvPieces.size()); ++order)
    for (const bool backup : {false, true})
      content.AddStream(PiecePath(order, backup), media.flvPieces[order - 1].bytes);
  state.settings.siteOrigin = site.origin();
  state.settings.apiOrigin = site.origin();
  state.settings.sessionCookie = "sess%2Cdata";
  state.settings.programDirectory = Utf8ToAnsi(programDir.string());
  state.settings.retryPauses = ShortRetryPauses();
}

DownloadTest::~DownloadTest() {
  // The overload with an error code reports a failed removal instead of throwing, which would end
  // the program when thrown from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(programDir, ignored);
}

// Both AVC entries share one address, so the request log can tell AVC from HEVC but not quality 80
// from 64.
std::vector<DashStream> DownloadTest::VideoEntries() const {
  DashStream avc80{80, "avc1.640032", Url(kAvcPath), media.avcVideo.initialization};
  DashStream hevc80{80, "hev1.1.6.L150.90", Url(kHevcPath), media.hevcVideo.initialization};
  DashStream avc64{64, "avc1.64001F", Url(kAvcPath), media.avcVideo.initialization};
  return {avc80, hevc80, avc64};
}

DashStream DownloadTest::AudioEntry() const {
  return {30280, "mp4a.40.2", Url(kAudioPath), media.audio.initialization};
}

std::string DownloadTest::DashPlayInfo(int quality, bool withAudio) const {
  PlayAnswerShape playShape;
  playShape.quality = quality;
  playShape.qualities = StandardQualities();
  playShape.video = VideoEntries();
  if (withAudio) playShape.audio = {AudioEntry()};
  return PlayInfoJson(playShape);
}

std::string DownloadTest::SinglePlayInfo(int quality) const {
  PlayAnswerShape playShape;
  playShape.quality = quality;
  playShape.qualities = StandardQualities();
  playShape.durlUrls = {Url(kSinglePath)};
  return PlayInfoJson(playShape);
}

std::vector<DurlSegment> DownloadTest::PieceSegments() const {
  const std::int64_t lengths[] = {2000, 1000, 1000};
  std::vector<DurlSegment> segments;
  // The pieces are listed as 2, 1, 3 on purpose of the order field: code that joins them as listed
  // puts the second piece first. Sizes and lengths are looked up by order, so piece 2 still gets
  // 1000 ms.
  for (const int order : {2, 1, 3}) {
    DurlSegment segment;
    segment.order = order;
    segment.size = static_cast<std::int64_t>(media.flvPieces[order - 1].bytes.size());
    segment.lengthMs = lengths[order - 1];
    segment.url = Url(PiecePath(order)) +
                  "?e=ig8euxZM2rNcNbdlhoNvNC8BqJIzNbfqXBvEqxTEto8BTrNvN0GvT90W5JZMkX_"
                  "YN0MvXg8gNEV4NC8xNEV4N03eN0B5tZlqNxTEto8BTrNvNeZVuJ10Kj_"
                  "g2UB02J0mN0B5tZlqNCNEto8BTrNvNC7MTX502C8f2jmMQJ6mqF2fka1mqx6gqj0eN0B599M=&uipk="
                  "5&nbs=1&deadline=1700000000&gen=playurlv2&os=upos&oi=0&trid=abc&mid=0&platform="
                  "pc&upsig=0123456789abcdef&uparams=e,uipk,nbs,deadline,gen,os,oi,trid,mid,"
                  "platform&bvc=vod&nettype=0&orderid=0,3&buvid=&build=0&agrr=1&bw=1&logo=80000000";
    segment.backupUrls = {Url(PiecePath(order, true)) + "?e=x&orderid=1,3&deadline=1700000000"};
    segments.push_back(segment);
  }
  return segments;
}

std::string DownloadTest::PiecesPlayInfo(int quality) const {
  PlayAnswerShape spec;
  spec.quality = quality;
  spec.qualities = StandardQualities();
  spec.durl = PieceSegments();
  return PlayInfoJson(spec);
}

// Kind 0 means an episode and 1 a video; other numbers leave the kind unset. Clearing the events
// keeps messages of an earlier job out of the next one's checks, so call this before each run.
void DownloadTest::PrepareRequest(const std::string& identifier, int kind, int qualityIndex) {
  request.kind = kind == 0   ? std::optional(IdKind::Episode)
                 : kind == 1 ? std::optional(IdKind::Video)
                             : std::nullopt;
  request.identifier = identifier;
  request.qualityIndex = qualityIndex;
  observer.ClearEvents();
}

// Path and settings are copied from the state at the time of this call, so changes a test makes
// after PrepareRequest still reach the job.
JobRequest DownloadTest::Request() const {
  JobRequest full = request;
  full.path = state.lookupPath.load();
  full.settings = state.settings;
  return full;
}

void DownloadTest::RunJob() {
  DownloadJobs jobs;
  // A failed ASSERT leaves only this method, and the calling test goes on.
  ASSERT_TRUE(jobs.Start(Request(), observer));
  jobs.Wait();
  EXPECT_FALSE(jobs.Running());
  EXPECT_TRUE(observer.Result().has_value());
}

std::vector<std::string> DownloadTest::FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that doesn't exist yields no entries instead of an exception, so
  // the result is empty for a missing folder and an empty one alike. Iteration order isn't
  // specified, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Expects the cache to hold nothing or exactly one folder with a 32-character name, and returns
// that folder's files. For other contents the names come back marked, so a comparison with
// ResumeFiles fails and shows what was there.
std::vector<std::string> DownloadTest::KeptForResume(const std::filesystem::path& cache) {
  const std::vector<std::string> names = FileNames(cache);
  if (names.empty()) return {};
  const bool oneWorkFolder =
      names.size() == 1 && names[0].size() == 32 && std::filesystem::is_directory(cache / names[0]);
  if (oneWorkFolder) return FileNames(cache / names[0]);
  std::vector<std::string> unexpected;
  for (const std::string& name : names) unexpected.push_back("unexpected: " + name);
  return unexpected;
}

std::vector<std::string> DownloadTest::ResumeFiles(const std::string& title, bool withAudio) {
  const std::string digest = AnsiToUtf8(DigestName(EncodedTitle(Utf8ToAnsi(title))));
  std::vector<std::string> names = {digest + ".m4s", "resume.txt"};
  if (withAudio) names.push_back(digest + "_audio.m4s");
  // Sorted the same way as FileNames, so the two lists can be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::int64_t> DownloadTest::RecordedInPlace(const std::filesystem::path& cache,
                                                     const std::string& stage) {
  std::set<std::int64_t> parts;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(cache, error)) {
    if (!entry.is_directory()) continue;
    std::ifstream in(entry.path() / "resume.txt");
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string word, name;
      std::int64_t part = 0;
      // A record counts when its words are "in", the stage's name and a part number. Extraction
      // stops at the first word that doesn't fit, which skips other kinds of lines, and the set
      // absorbs repeated records.
      if (words >> word >> name >> part && word == "in" && name == stage) parts.insert(part);
    }
  }
  return parts;
}

// The request that compares bytes already on disk with the server's: up to 64 KiB from the start
// of the lowest recorded part, cut at that part's end. If that part is 2, starting at 1048577 in a
// large enough stream, the window is "bytes=1048577-1114112". With nothing in place there is
// nothing to compare.
std::vector<std::string> DownloadTest::CheckWindow(std::int64_t total,
                                                   const std::set<std::int64_t>& inPlace) {
  if (inPlace.empty()) return {};
  const ByteRange first = RangeAt(PlanRanges(total), *inPlace.begin());
  const std::int64_t last = std::min(first.start + 65535, first.end);
  return {"bytes=" + std::to_string(first.start) + "-" + std::to_string(last)};
}

std::vector<std::string> DownloadTest::ResumedRanges(std::int64_t total,
                                                     const std::set<std::int64_t>& inPlace) {
  std::vector<std::string> ranges = CheckWindow(total, inPlace);
  for (const std::string& range : MissingRanges(total, inPlace)) ranges.push_back(range);
  // Skips the six characters of "bytes=" and reads up to the dash. Sorting by number matters
  // because as text 10 would come before 9.
  const auto start = [](const std::string& range) { return std::atoll(range.c_str() + 6); };
  std::stable_sort(ranges.begin(), ranges.end(),
                   [&](const auto& a, const auto& b) { return start(a) < start(b); });
  return ranges;
}

std::vector<std::string> DownloadTest::MissingRanges(std::int64_t total,
                                                     const std::set<std::int64_t>& inPlace) {
  const RangePlan plan = PlanRanges(total);
  std::vector<std::string> missing;
  // Parts are numbered from 1 and the last one is included, matching the numbers in the resume
  // record.
  for (std::int64_t part = 1; part <= plan.rangeCount; ++part)
    if (!inPlace.contains(part)) missing.push_back("bytes=" + RangeText(RangeAt(plan, part)));
  return missing;
}

std::vector<std::string> DownloadTest::RangesAsked(const std::string& path,
                                                   const std::string& probe) const {
  std::vector<std::string> ranges;
  // Leaves out the requests whose range equals the size probe. A request without a range stays in
  // the list as an empty text, so a test notices it.
  for (const auto& asked : content.RequestsTo(path))
    if (asked.range != "bytes=" + probe) ranges.push_back(asked.range.value_or(""));
  // The log has them in the order they were answered, which several connections mix.
  const auto start = [](const std::string& range) {
    // For that empty text the minimum keeps the pointer on the terminating null, where atoll gives
    // 0, instead of six characters past the start.
    return std::atoll(range.c_str() + std::min<std::size_t>(range.size(), 6));
  };
  std::stable_sort(ranges.begin(), ranges.end(),
                   [&](const auto& a, const auto& b) { return start(a) < start(b); });
  return ranges;
}

bool DownloadTest::ReleaseStalledRange(const std::string& path, std::int64_t rangeStart) {
  // An answer is logged once it leaves its stall, so the log may already hold
  // earlier requests from the same place, but not this one.
  const std::string prefix = "bytes=" + std::to_string(rangeStart) + "-";
  const auto logged = [&] {
    std::size_t count = 0;
    for (const ContentRequest& asked : content.RequestsTo(path))
      if (asked.range.value_or("").starts_with(prefix)) ++count;
    return count;
  };
  // Counted before the release: afterwards the answer might already be in the log, and the last
  // poll would wait for a further one that never comes.
  const std::size_t before = logged();
  content.ReleaseStalls();
  const bool left =
      PollUntil([this] { return !content.WaitForStall(std::chrono::milliseconds(0)); });
  content.ClearFaults();
  // The log is polled first, so this wait happens even if the stall didn't end in time. True needs
  // both the stall to be over and a new entry for this range.
  return PollUntil([&] { return logged() > before; }) && left;
}

}  // namespace bv::test
