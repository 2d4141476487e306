#include "site/stream_choice.h"

#include <span>
#include <string>

namespace bv {
namespace {

// The audio kinds the site labels, best first; any other AAC kind ranks below.
int AudioRank(int id) {
  switch (id) {
    case 30280:  // about 192 kbit/s
      return 3;
    case 30232:  // about 132 kbit/s
      return 2;
    case 30216:  // about 64 kbit/s
      return 1;
    default:
      return 0;
  }
}

// Dolby (30250) and lossless (30251) come in lists of their own, but an answer may
// mix them in; and only AAC plays in every MP4 player.
bool IsDefaultAudio(const DashStream& stream) {
  if (stream.id == 30250 || stream.id == 30251) return false;
  return stream.codecs.empty() || stream.codecs.starts_with("mp4a");
}

bool BetterAudio(const DashStream& a, const DashStream& b) {
  if (AudioRank(a.id) != AudioRank(b.id)) return AudioRank(a.id) > AudioRank(b.id);
  return a.bandwidth > b.bandwidth;
}

}  // namespace

std::optional<std::size_t> ChooseDashVideo(const std::vector<DashStream>& video,
                                           std::string_view qualityNumber, CodecOrder order,
                                           std::stop_token stop) {
  // An unknown quality (index outside the list) matches nothing, not entries that
  // lack an id.
  if (qualityNumber.empty()) return std::nullopt;
  static constexpr std::string_view kHevcFirst[] = {"hev", "avc"};
  static constexpr std::string_view kAvcFirst[] = {"avc", "hev"};
  static constexpr std::string_view kAv1First[] = {"av01", "hev", "avc"};
  std::span<const std::string_view> families = kHevcFirst;
  if (order == CodecOrder::AvcFirst) families = kAvcFirst;
  if (order == CodecOrder::Av1First) families = kAv1First;
  for (const std::string_view family : families) {
    for (std::size_t i = 0; i < video.size(); ++i) {
      if (stop.stop_requested()) return std::nullopt;
      if (std::to_string(video[i].id) != qualityNumber) continue;
      if (video[i].codecs.find(family) != std::string::npos) return i;
    }
  }
  return std::nullopt;
}

std::optional<VideoChoice> ChooseVideoOrFallback(const std::vector<DashStream>& video,
                                                 std::string_view qualityNumber,
                                                 CodecOrder order, std::stop_token stop) {
  if (const auto entry = ChooseDashVideo(video, qualityNumber, order, stop))
    return VideoChoice{*entry, false};
  if (video.empty() || stop.stop_requested()) return std::nullopt;
  // Entry 0 holds the highest quality the site lists; its codecs come in no set
  // order, so the preferred one of that quality is looked for rather than taken by
  // position.
  const auto best = ChooseDashVideo(video, std::to_string(video.front().id), order, stop);
  if (stop.stop_requested()) return std::nullopt;
  return VideoChoice{best.value_or(0), true};
}

std::optional<std::size_t> ChooseAudio(const std::vector<DashStream>& audio) {
  const auto bestOf = [&](bool defaultOnly) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < audio.size(); ++i) {
      if (defaultOnly && !IsDefaultAudio(audio[i])) continue;
      if (!best || BetterAudio(audio[i], audio[*best])) best = i;
    }
    return best;
  };
  // A list of other kinds only still has sound: a video is never saved silent
  // because its audio is not AAC.
  if (const auto best = bestOf(true)) return best;
  return bestOf(false);
}

}  // namespace bv
