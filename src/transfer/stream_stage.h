#pragma once
// Which of a job's streams a transfer fills: the video (or the single file) or the
// audio. Names the stream's status text and its record in the resume manifest.

namespace bv {

enum class StreamStage { Video, Audio };

}  // namespace bv
