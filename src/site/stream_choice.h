#pragma once
// Which of the streams a play answer offers a job takes: the DASH video of the
// chosen quality in the preferred codec, the best AAC audio, or every piece of a
// single file. Pure functions of the typed answer; no requests.

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "site/play_answer.h"

namespace bv {

// Which video codec a DASH quality is taken in when it comes in several. AV1
// streams are only ever taken when asked for first: older players cannot decode
// them.
enum class CodecOrder { HevcFirst, AvcFirst, Av1First };

// The video entry of quality `qualityNumber`: the first entry of the first codec
// family in `order` ("hev", then "avc" in its codec string, or the other way
// round, or "av01" before both) in list order; none when no entry of that quality is in one of
// those families, when the quality is empty, or once `stop` is requested.
std::optional<std::size_t> ChooseDashVideo(const std::vector<DashStream>& video,
                                           std::string_view qualityNumber,
                                           CodecOrder order = CodecOrder::HevcFirst,
                                           std::stop_token stop = {});

struct VideoChoice {
  std::size_t entry = 0;
  bool fellBack = false;  // the quality asked for had no stream
};

// ChooseDashVideo, else the fallback: the quality of entry 0 (the highest the site
// lists), in the same codec order; entry 0 itself when none of that quality is in
// a known family. None only for an empty list or a stop.
std::optional<VideoChoice> ChooseVideoOrFallback(const std::vector<DashStream>& video,
                                                 std::string_view qualityNumber,
                                                 CodecOrder order = CodecOrder::HevcFirst,
                                                 std::stop_token stop = {});

// The best AAC audio entry: 30280, then 30232, then 30216 (the site does not sort
// them), then other AAC kinds by bandwidth; a tie goes to the higher bandwidth.
// Dolby and lossless entries are never the default while an AAC entry is there.
// None for an empty list.
std::optional<std::size_t> ChooseAudio(const std::vector<DashStream>& audio);

}  // namespace bv
