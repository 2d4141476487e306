#pragma once
// The small record in a job's work folder that lets a later run of the same job
// continue where this one ended: which item, quality and codec the stream files
// belong to, each stream's identity and total, and which of its ranges are in
// place (written whole and checked), each with the checksum of its bytes.
// Streams are recorded by name (StreamRecordName): "video", "audio", and "video-k"
// for the further pieces of a video in several pieces.
//
// Kept as text lines. The head and the streams are written afresh (a temporary
// file renamed over the old one) when a stream begins; each range in place then
// appends one line, so a process killed at any moment leaves at worst a torn last
// line, which is not counted. Lines reach the disk in their own time: after a power
// loss a recorded range may be missing from the stream's file, which its checksum
// shows.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "net/text.h"
#include "transfer/stream_stage.h"
#include "util/file_failure.h"
#include "util/unique_fd.h"

namespace bv {

// Range number → checksum of its bytes (ExtendChecksum).
using RangeChecksums = std::map<std::int64_t, std::uint32_t>;

// What makes two runs of a job produce the same bytes.
struct ResumeKey {
  Text item;     // the kind and identifiers of the item (and its part)
  Text quality;  // the quality delivered
  Text codec;    // the stream form and codec chosen
};

class ResumeManifest {
 public:
  // The manifest's name in the work folder.
  static constexpr std::string_view kFileName = "resume.txt";

  // Reads what an earlier run left in `folder` (ending in "/"): nothing when there
  // is no manifest, or one of another key. Writes nothing yet.
  ResumeManifest(Text folder, ResumeKey key);
  ResumeManifest(const ResumeManifest&) = delete;
  ResumeManifest& operator=(const ResumeManifest&) = delete;

  // The ranges of stream `record` that an earlier run put in place, when it
  // recorded the same identity and total; none otherwise.
  RangeChecksums Recorded(std::string_view record, const Text& identity, std::int64_t total) const;

  // Stream `record` begins with the ranges `inPlace` already there (any other
  // record of the stream is dropped). Rewrites the manifest.
  Result<void> BeginStream(std::string_view record, const Text& identity, std::int64_t total,
                           RangeChecksums inPlace);

  // Range `index` of `record`, whose bytes have `checksum`, is in place. Callable
  // from several threads.
  Result<void> MarkInPlace(std::string_view record, std::int64_t index, std::uint32_t checksum);

  // Whether an earlier run (or this one) put a range of `record` in place.
  bool HasRanges(std::string_view record) const;

  // The same for the first piece of a stage ("video", "audio").
  RangeChecksums Recorded(StreamStage stage, const Text& identity, std::int64_t total) const {
    return Recorded(StreamRecordName(stage), identity, total);
  }
  Result<void> BeginStream(StreamStage stage, const Text& identity, std::int64_t total,
                           RangeChecksums inPlace) {
    return BeginStream(StreamRecordName(stage), identity, total, std::move(inPlace));
  }
  Result<void> MarkInPlace(StreamStage stage, std::int64_t index, std::uint32_t checksum) {
    return MarkInPlace(StreamRecordName(stage), index, checksum);
  }
  bool HasRanges(StreamStage stage) const { return HasRanges(StreamRecordName(stage)); }

  // Whether any range of any stream is in place: only then is the work folder
  // worth keeping after a failed or stopped job.
  bool AnyInPlace() const;

  // Deletes the manifest (the job is complete, or nothing is worth keeping).
  void Remove();

  const Text& Path() const { return path_; }

 private:
  struct Stream {
    Text identity;
    std::int64_t total = 0;
    RangeChecksums ranges;
  };

  void Load();
  Text Contents() const;

  const Text folder_;
  const Text path_;
  const ResumeKey key_;
  mutable std::mutex mutex_;
  std::map<Text, Stream, std::less<>> streams_;  // by record name
  UniqueFd append_;
};

// The part of a stream address that stays when the address is renewed or served
// from a backup host: its path, without scheme, host and query.
Text StreamIdentity(const std::string& address);

}  // namespace bv
