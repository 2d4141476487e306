#pragma once
// Play information as the site writes it, for the fake site's pages and play-URL
// answers: the quality lists and either single-file addresses ("durl") or DASH
// streams ("dash").

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bv::test {

struct Quality {
  int number;               // accept_quality entry, e.g. 80
  std::string description;  // accept_description entry (UTF-8), e.g. "高清 1080P"
};

struct DashStream {
  int id = 0;                            // quality number of a video stream
  std::string codecs;                    // "avc1.640032", "hev1.1.6.L150.90", "mp4a.40.2"
  std::string baseUrl;                   // absolute address on a content server
  std::string initialization = "0-927";  // SegmentBase.Initialization
  std::string indexRange = "928-1543";   // SegmentBase.indexRange
  int bandwidth = 0;
  std::vector<std::string> backupUrls = {};  // backupUrl and backup_url
};

// One piece of a single file in several pieces, as the site lists it.
struct DurlSegment {
  int order = 1;                       // 1-based; the list need not be in this order
  std::int64_t size = 0;               // bytes of the piece
  std::int64_t lengthMs = 0;           // its length
  std::string url;                     // the piece's own signed address
  std::vector<std::string> backupUrls = {};
};

struct PlayInfoSpec {
  int quality = 80;                // data.quality: the quality this answer delivers
  std::vector<Quality> qualities;  // accept_description / accept_quality, in order
  // Single-file form when not empty: one "durl" entry per address.
  std::vector<std::string> durlUrls;
  // Single-file form in several pieces when not empty (durlUrls is then not
  // used): written in this order, with their sizes, lengths and backups.
  std::vector<DurlSegment> durl;
  // DASH form when durlUrls and durl are empty.
  std::vector<DashStream> video;
  std::vector<DashStream> audio;
};

// The four qualities a logged-in account is usually offered, best first.
std::vector<Quality> StandardQualities();

// {"code":0,"message":"0","ttl":1,"data":{...}} as UTF-8 JSON text.
std::string PlayInfoJson(const PlayInfoSpec& spec);

// The play-URL endpoint's answer for an unknown video or quality.
std::string PlayUrlErrorJson();

}  // namespace bv::test
