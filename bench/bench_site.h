#pragma once
// The item every benchmark job downloads: a DASH video with its audio, served by a
// content server, listed on a fake site of its own. And a favourites folder of such
// items for the run of a whole list.

#include <cstdint>
#include <string>

#include "fake_site.h"
#include "fake_site_lists.h"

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

// The favourites folder of the list benchmark, as a user types it.
inline constexpr const char* kListId = "3141592601";
inline constexpr const char* kListAddress = "ml3141592601";

// Adds a public favourites folder of `count` items (kListAddress; the site's pages of
// 20) to `site`, and each item as a video of its own (one part, quality 80) whose
// streams are the pair at `contentOrigin` + kVideoPath and kAudioPath.
void AddBenchList(test::FakeSite& site, test::FakeSiteLists& lists, int count,
                  const std::string& contentOrigin, const std::string& videoInitialization,
                  const std::string& audioInitialization);

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The initialisation range ("0-N") of a fragmented MP4 file, from its first bytes.
std::string FileInitializationRange(const std::string& path);
std::int64_t FileBytes(const std::string& path);

}  // namespace bv::bench
