#pragma once
// What the extras of a job need to know about its item beyond the streams: the ids
// the subtitle and danmaku endpoints take, and the texts that become tags. Read
// from the view answer (videos) or the season answer (episodes) as UTF-8, so that
// no character of a title or description is lost to the code page the page texts
// are held in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace bv {

struct DownloadJob;

struct ItemFacts {
  std::string aid, cid;  // decimal digits
  std::string title;     // with the part's title for a part of several, UTF-8
  std::string uploader;
  std::string album;  // the collection or series; may be empty
  std::string description;
  std::string coverAddress;  // as the answer names it
  std::optional<std::int64_t> publishedAt;
  std::int64_t durationMs = 0;  // 0 when unknown
};

// The facts of part `part` of a view answer (x/web-interface/view).
Result<ItemFacts> ReadViewFacts(std::string_view utf8Body, int part);
// The facts of episode `epId` of a season answer (pgc/view/web/season).
Result<ItemFacts> ReadSeasonFacts(std::string_view utf8Body, std::string_view epId);

// The job's item through the view or season API, with the job's cookies.
Result<ItemFacts> FetchItemFacts(DownloadJob& job);

}  // namespace bv
