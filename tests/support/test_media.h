#pragma once
// Small, real media streams made with the real ffmpeg: DASH-style fragmented MP4
// (H.264 video, H.265 video, AAC audio) and a single-file FLV with H.264 and AAC,
// all two seconds long. The H.264 video and the FLV carry noise at a high bit rate,
// so they span several 1 MiB parts.
//
// Generated once and kept in a folder (reused while its files are there; written
// under a temporary name and renamed, so parallel test processes never read half a
// file). Throws std::runtime_error when ffmpeg fails.

#include <string>
#include <vector>

namespace bv::test {

struct MediaStream {
  std::string bytes;
  // "0-N": the initialisation segment (ftyp and moov) of a fragmented MP4; empty
  // for the FLV.
  std::string initialization;
};

struct TestMedia {
  MediaStream avcVideo;    // H.264, 320x240, 25 fps, larger than 2 MiB
  MediaStream hevcVideo;   // H.265 tagged hvc1, 160x120
  MediaStream audio;       // AAC, 44.1 kHz mono
  MediaStream singleFile;  // FLV: H.264 (noisy) + AAC
  double seconds = 2.0;
  // One FLV of piecesSeconds (H.264, noisy, and AAC) cut without re-encoding at
  // key frames into consecutive pieces of 2, 1 and 1 seconds, each an FLV of its
  // own that starts at time 0, as the site serves a video in several pieces. Each
  // spans more than one 1 MiB range.
  std::vector<MediaStream> flvPieces;
  double piecesSeconds = 4.0;
};

// "0-N": the top-level boxes of a fragmented MP4 before its first "moof" (the
// initialisation segment); empty when the bytes do not start that way. Needs only
// the stream's first bytes.
std::string InitializationRange(const std::string& bytes);

// The media in `folder`, generated there first when missing.
TestMedia LoadOrGenerateTestMedia(const std::string& folder);

// The media in the build tree's test-media folder, loaded once per process.
const TestMedia& GeneratedTestMedia();

}  // namespace bv::test
