#pragma once
// What a download test needs: a program folder of its own (cache/ and moive/ land
// there), the fake site for pages and play-URL answers, a content server serving
// the generated media, the request a face makes after a parse, and an observer
// that records what the job reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/settings.h"
#include "content_server.h"
#include "download/job_observer.h"
#include "fake_site.h"
#include "play_info.h"
#include "recording_observer.h"
#include "test_media.h"
#include "transfer/ranged_transfer.h"

namespace bv {
struct DownloadJob;
}

namespace bv::test {

// Paths where the content server serves the generated media.
inline constexpr const char* kAvcPath = "/media/avc.m4s";
inline constexpr const char* kHevcPath = "/media/hevc.m4s";
inline constexpr const char* kAudioPath = "/media/audio.m4s";
inline constexpr const char* kSinglePath = "/media/single.flv";

// Where piece `order` (1 to 3) of the video in pieces is served, named as the site
// names them (cid, order, quality); `backup`: its backup host's copy.
std::string PiecePath(int order, bool backup = false);

// ffprobe's view of a media file: its streams in order and the container duration.
struct ProbedFile {
  std::vector<std::string> codecs;
  double seconds = 0;
};
ProbedFile Probe(const std::filesystem::path& file);

// One stream's transfer as the job runs it: the job's options and observer, into
// the job's file for `stage`; an empty address names no stream.
Result<TransferredStream> TransferJobStream(DownloadJob& job, const std::string& address,
                                      const Text& probeRange, StreamStage stage);

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest();
  ~DownloadTest() override;

  std::string Url(const std::string& path) const { return content.origin() + path; }

  // DASH entries of the generated media: quality 80 in H.264 and H.265, 64 in
  // H.264, each with its real initialisation range.
  std::vector<DashStream> VideoEntries() const;
  DashStream AudioEntry() const;
  // Play info delivering `quality`, DASH (with or without audio) or single-file.
  std::string DashPlayInfo(int quality, bool withAudio = true) const;
  std::string SinglePlayInfo(int quality) const;
  // The video in three pieces (media.flvPieces) as the site lists it: not in
  // order (2, 1, 3), each with its size, length and one backup address.
  std::vector<DurlSegment> PieceSegments() const;
  std::string PiecesPlayInfo(int quality) const;

  // The request after a parse: the identifier, its kind (0 EP, 1 BV, -1 none) and
  // the entry `qualityIndex` of the quality list chosen.
  void PrepareRequest(const std::string& identifier, int kind, int qualityIndex);
  // The prepared request with the settings and lookup path of `state`.
  JobRequest Request() const;
  // Runs one job to its end on its own thread, as the program does.
  void RunJob();

  std::filesystem::path CacheDir() const { return programDir / "cache"; }
  std::filesystem::path OutputDir() const { return programDir / "moive"; }
  // Names (UTF-8) of the files in a folder, sorted; empty when it does not exist.
  static std::vector<std::string> FileNames(const std::filesystem::path& folder);
  // What a failed or stopped job left in `cache` for the next run: the names of
  // the files in its one work folder, sorted; empty when it left nothing. Anything
  // else there shows as "unexpected: " + its name.
  static std::vector<std::string> KeptForResume(const std::filesystem::path& cache);
  // The names KeptForResume gives for a job of `title` (UTF-8) whose video stream
  // (and audio stream, `withAudio`) has begun.
  static std::vector<std::string> ResumeFiles(const std::string& title, bool withAudio);
  // The parts of `stage` ("video", "audio") that the manifests of the work folders
  // in `cache` record in place.
  static std::set<std::int64_t> RecordedInPlace(const std::filesystem::path& cache,
                                                const std::string& stage);
  // The window a resumed stream asks for to check the bytes in place: the start
  // of its first range in place (see TransferStream); nothing when none is.
  static std::vector<std::string> CheckWindow(std::int64_t total,
                                              const std::set<std::int64_t>& inPlace);
  // What a resumed stream asks for besides its probe: the check window and the
  // ranges not in place, by where they start.
  static std::vector<std::string> ResumedRanges(std::int64_t total,
                                                const std::set<std::int64_t>& inPlace);
  // "bytes=a-b" of each range of a stream of `total` bytes not in `inPlace`, in
  // part order.
  static std::vector<std::string> MissingRanges(std::int64_t total,
                                                const std::set<std::int64_t>& inPlace);
  // The ranges asked of `path` since the last ClearRequests, without its size
  // probe (a request for `probe`), by where they start.
  std::vector<std::string> RangesAsked(const std::string& path, const std::string& probe) const;
  // Lets the answer stalled at `rangeStart` of `path` go on after its client has
  // stopped, and forgets the faults. Returns once that answer is in the log, where
  // it would otherwise land during the next run and count for it; false when it
  // did not come. (ClearFaults arms stalls again, so it waits until the stalled
  // answer has left its stall.)
  bool ReleaseStalledRange(const std::string& path, std::int64_t rangeStart);

  const TestMedia& media;
  std::filesystem::path programDir;
  RecordingObserver observer;
  FakeSite site;
  ContentServer content;
  // The settings, and the path of the last lookup.
  SharedState state;
  JobRequest request;
};

}  // namespace bv::test
