#pragma once
// The requests behind a job's extras: the signed player answer (subtitle tracks and
// chapters), subtitle bodies, danmaku (protobuf segments, the XML list when those
// are refused) and the cover picture. Bodies stay UTF-8 bytes from the answer to
// the file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/settings.h"
#include "extras/danmaku_comment.h"
#include "extras/subtitle_tracks.h"
#include "net/text.h"

namespace bv {

struct DownloadJob;
struct ItemFacts;

// The address an answer names as the program fetches it: http and https addresses
// only; one on the host and port of the configured site or API origin is taken
// through that origin (its scheme included), so a program pointed at another origin
// stays with it.
std::optional<std::string> FetchableAddress(std::string_view address, const Settings& settings);

// What a request of the extras needs beside its address, whoever makes it (a job,
// or `info` asking for the subtitle list).
struct SiteFetch {
  const Settings& settings;
  // The run's cookie jar (the login among them); may be null.
  Text* cookies = nullptr;
  // True once the caller wants the request in flight aborted; may be empty.
  std::function<bool()> abortRequested;
};

// One body of at most `limit` bytes; cookies go only to the site's own hosts. Fails
// for no answer, for a status other than 200, and as Stopped once aborted.
Result<std::string> FetchSiteBody(const SiteFetch& fetch, const std::string& address,
                                  std::size_t limit);
// The same with the job's settings, cookies and stop.
Result<std::string> FetchBody(DownloadJob& job, const std::string& address, std::size_t limit);

// x/player/wbi/v2 for a part's aid and cid (decimal digits; an episode's own),
// signed: the unsigned twin is known to answer with other videos' AI subtitles.
// The signing keys come from nav, once per run.
Result<PlayerExtras> FetchPlayerExtras(const SiteFetch& fetch, std::string_view aid,
                                       std::string_view cid);
// The same for the job's item.
Result<PlayerExtras> FetchPlayerExtras(DownloadJob& job, const ItemFacts& facts);

// Every six-minute protobuf segment until the item's duration; the XML list when a
// segment is refused or cannot be read.
Result<std::vector<DanmakuComment>> FetchDanmaku(DownloadJob& job, const ItemFacts& facts);

}  // namespace bv
