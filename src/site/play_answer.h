#pragma once
// The play information of an item, read once into plain values: the qualities the
// site names, the DASH streams it offers, and the pieces of a single-file answer.
//
// One reader serves the page's embedded play information, the play-URL endpoints
// and the series play URL alike (see SiteAnswer for the envelopes). Every field is
// read under both of the site's spellings; the streams stay in the site's order,
// which is no order of quality or preference: choosing is stream_choice's job.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/text.h"

namespace bv {

// Whether the answer says what a quality without a stream needs.
enum class QualityNeed { Nothing, Login, Membership };

struct QualityEntry {
  int number = 0;  // "accept_quality"; 0 where the list has no number for it
  // "accept_description", a system text (a number as "%.13g"); empty where missing
  Text description;
  // A DASH answer holds a stream of this quality; a single-file answer delivers the
  // quality asked for, and every other one on request, so there all count.
  bool hasStream = false;
  QualityNeed need = QualityNeed::Nothing;  // from "support_formats", where given
};

struct DashStream {
  int id = 0;       // the quality number (video) or the audio kind (30216 …)
  int codecid = 0;  // 7 AVC, 12 HEVC, 13 AV1; 0 for audio
  std::string codecs;
  std::int64_t bandwidth = 0;
  int width = 0;
  int height = 0;
  std::string frameRate;  // as written: "30.000", "16000/544", ""
  // The base address first, then the backups, without empties and repeats; only
  // http and https addresses count.
  std::vector<std::string> addresses;
  // "first-last" byte ranges; empty when missing or not two decimal numbers.
  std::string initialization;
  std::string indexRange;
};

struct FileSegment {
  int order = 0;                       // 1-based, as the site numbers the pieces
  std::int64_t size = 0;               // bytes; 0 when not given
  std::int64_t lengthMs = 0;           // milliseconds
  std::vector<std::string> addresses;  // "url", then the backups
};

struct PlayAnswer {
  std::vector<QualityEntry> qualities;  // in the site's order, best first
  // How many of them "accept_description" names: the list a face shows. The
  // numbers may run longer; the job maps an index of the shown list to them.
  std::size_t describedCount = 0;
  int quality = 0;  // what a single-file answer delivers
  std::int64_t timeLengthMs = 0;

  std::vector<DashStream> video;   // the site's order
  std::vector<DashStream> audio;   // the site's order: unsorted
  std::vector<DashStream> dolby;   // Dolby audio, when offered
  std::optional<DashStream> flac;  // Hi-Res lossless, when offered
  int dolbyType = 0;               // 1 Dolby audio, 2 Atmos

  std::vector<FileSegment> segments;  // a single-file answer's pieces, by order

  // A single-file answer names an address for its first piece; without one the
  // answer is read as DASH.
  bool IsSingleFile() const { return !segments.empty() && !segments.front().addresses.empty(); }
  // The quality number at `index` of the list, as text; empty outside the list or
  // where the list has no number.
  Text QualityNumber(int index) const;
};

// Reads a play answer in any of its envelopes (UTF-8 body). A refusal (code ≠ 0),
// or an answer without a payload, is a Failure.
Result<PlayAnswer> ReadPlayAnswer(std::string_view utf8Body);
// The same from a system text, as the pages and answers are held once converted.
Result<PlayAnswer> ReadPlayAnswerText(std::string_view systemText);

// The play information as the lookup has always read it from a page or the
// play-URL endpoint: whatever is under "data", whatever the code says, and
// nothing for text that is no such object. The quality descriptions are the texts
// the window has always listed, in the same number.
PlayAnswer ReadPlayInformation(std::string_view utf8Text);
PlayAnswer ReadPlayInformationText(std::string_view systemText);

// "a-b" with a ≤ b, both decimal: a byte range that may go into a request header.
bool IsByteRangeText(std::string_view text);

}  // namespace bv
