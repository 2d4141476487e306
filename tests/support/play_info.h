#pragma once
// Play answers as the site writes them, for the fake site's pages and play-URL
// answers: the quality lists and either single-file addresses ("durl") or DASH
// streams ("dash"), in the shapes of real answers: both spellings of the twin
// fields (or one of them, per fixture), Dolby and lossless members, audio entries
// with empty video fields, support_formats with their codecs and needs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bv::test {

// What a quality without a stream needs, as support_formats says (need_login,
// need_vip); real answers say it for series episodes.
enum class Needs { Nothing, Login, Membership };

struct Quality {
  int number;               // accept_quality entry, e.g. 80
  std::string description;  // accept_description entry (UTF-8), e.g. "高清 1080P"
  Needs needs = Needs::Nothing;
};

struct DashStream {
  int id = 0;                            // quality number of a video stream, or the audio kind
  std::string codecs;                    // "avc1.640032", "hev1.1.6.L150.90", "mp4a.40.2"
  std::string baseUrl;                   // absolute address on a content server
  std::string initialization = "0-927";  // SegmentBase.Initialization
  std::string indexRange = "928-1543";   // SegmentBase.indexRange
  int bandwidth = 0;
  std::vector<std::string> backupUrls = {};  // backupUrl and backup_url
  // 7 AVC, 12 HEVC, 13 AV1; 0 takes it from the codec string (audio: 0).
  int codecid = 0;
};

// How the answer spells the fields that have two names: baseUrl / base_url,
// backupUrl / backup_url, mimeType / mime_type, frameRate / frame_rate,
// startWithSap / start_with_sap, SegmentBase{Initialization,indexRange} /
// segment_base{initialization,index_range}, minBufferTime / min_buffer_time. Real
// answers write both; a reader must do with either.
enum class Spelling {
  Both,
  CamelOnly,
  SnakeOnly,
  Alternating,  // stream by stream: camelCase, snake_case, camelCase, …
};

// One piece of a single file in several pieces, as the site lists it.
struct DurlSegment {
  int order = 1;                       // 1-based; the list need not be in this order
  std::int64_t size = 0;               // bytes of the piece
  std::int64_t lengthMs = 0;           // its length
  std::string url;                     // the piece's own signed address
  std::vector<std::string> backupUrls = {};
};

struct PlayAnswerShape {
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
  // What a member's answer offers beside AAC: dash.dolby.audio (a list) and
  // dash.flac.audio (one object). Empty: "nothing offered", as most answers say.
  std::vector<DashStream> dolby;
  std::vector<DashStream> flac;  // at most one
  Spelling spelling = Spelling::Both;
};

// The four qualities a logged-in account is usually offered, best first.
std::vector<Quality> StandardQualities();

// What a visitor's answer names: 4K and 1080P60 first, which need membership and
// come without a stream, then the standard four.
std::vector<Quality> VisitorQualities();

// The three AAC streams at `baseUrl`, in an order real answers give them: 132K,
// 192K, 64K (30232, 30280, 30216; the last in HE-AAC).
std::vector<DashStream> UnsortedAudio(const std::string& baseUrl,
                                      const std::string& initialization = "0-927");

// {"code":0,"message":"0","ttl":1,"data":{...}} as UTF-8 JSON text.
std::string PlayInfoJson(const PlayAnswerShape& shape);

// The play-URL endpoint's answer for an unknown video or quality.
std::string PlayUrlErrorJson();

}  // namespace bv::test
