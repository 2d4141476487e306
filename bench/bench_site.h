#pragma once
// The item every benchmark job downloads: a DASH video with its audio, served by a
// content server, listed on a fake site of its own.

#include <cstdint>
#include <string>

#include "fake_site.h"

namespace bv::bench {

inline constexpr const char* kItemId = "1bench";
inline constexpr const char* kVideoPath = "/v.m4s";
inline constexpr const char* kAudioPath = "/a.m4s";
// The SESSDATA value the benchmark site accepts.
inline constexpr const char* kSession = "bench";

// Adds the item (quality 80, H.264 + AAC) to `site`, its streams at `contentOrigin`
// + kVideoPath and kAudioPath, with the streams' initialisation ranges.
void AddBenchItem(test::FakeSite& site, const std::string& contentOrigin,
                  const std::string& videoInitialization, const std::string& audioInitialization);

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The initialisation range ("0-N") of a fragmented MP4 file, from its first bytes.
std::string FileInitializationRange(const std::string& path);
std::int64_t FileBytes(const std::string& path);

}  // namespace bv::bench
