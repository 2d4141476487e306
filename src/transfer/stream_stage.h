#pragma once
// Which of a job's streams a transfer fills: the video (or a single file's piece)
// or the audio. Names the stream's status text; with the piece, its record in the
// resume manifest.

#include <string>

namespace bv {

enum class StreamStage { Video, Audio };

// The name a stream's ranges are recorded under in the resume manifest: "video" or
// "audio"; piece k > 1 of a video in several pieces "video-k". Piece 1 keeps the
// plain name, so a manifest written when only one piece was fetched goes on.
inline std::string StreamRecordName(StreamStage stage, int piece = 1) {
  std::string name = stage == StreamStage::Video ? "video" : "audio";
  if (piece > 1) name += "-" + std::to_string(piece);
  return name;
}

}  // namespace bv
