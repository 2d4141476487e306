#pragma once
// The pages of the site's lists, each read into plain entries: a favourites folder,
// an uploader's uploads (the signed search and its unsigned twin), a collection, a
// series, the watch-later list, the episodes of a season, and the collection a
// video's view answer names.
//
// The readers only read; paging, pacing and refusals are the caller's (see
// lookup/list_reader.h). Every text is UTF-8 as the site sent it, with control
// characters turned into spaces, since titles end up on terminals and in file names.
// Ids stay exact decimal text: aids pass 2^53 in places.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace bv {

struct ListEntry {
  std::string bvid;  // "BV…"; empty where the list names only the number
  std::string aid;   // the video's number, exact decimal text
  std::string epId;  // a season's episode number; empty for videos
  std::string title;
  std::int64_t published = 0;  // Unix seconds; 0 when the list does not say
  int parts = 0;               // parts of the video; 0 when the list does not say
  std::string cid;             // the first part's content id, where the list gives it
};

// An entry that is on the list but cannot be saved, and why.
struct SkippedEntry {
  std::string id;  // its BV id or number, or empty
  std::string title;
  std::string reason;
};

struct ListPage {
  std::vector<ListEntry> entries;
  std::vector<SkippedEntry> skipped;
  bool more = false;        // another page follows
  std::int64_t total = -1;  // entries of the whole list as the site counts them; -1 unknown
  std::string title;        // the list's name, where the page carries it
};

// The reason given for entries the site has removed or hidden.
inline constexpr std::string_view kRemovedReason = "removed or hidden";

// x/v3/fav/resource/list: "medias" (null for an empty folder), "has_more",
// "info.media_count" and "info.title". Entries of type 2 are videos ("id" is the
// aid); audio and collections inside a folder are skipped, and so are entries the
// site marks removed ("attr" 1 or 9, the title "已失效视频").
Result<ListPage> ReadFavouritesPage(std::string_view body);

// x/v3/fav/folder/created/list-all: the id (mlid) of the owner's default folder,
// the one whose attr has bit 1 clear; NotFound when the owner hides the folders or
// has none.
Result<std::string> ReadDefaultFolderId(std::string_view body);

// x/space/wbi/arc/search: "list.vlist", more while pn × ps < page.count. An answer
// that says "is_risk" is a refusal of risk control.
Result<ListPage> ReadUploadsPage(std::string_view body);

// x/series/recArchivesByKeywords (the unsigned upload list), x/series/archives (a
// series) and x/polymer/web-space/seasons_archives_list (a collection): "archives"
// and a page of {num|page_num, size|page_size, total}; a collection's name is in
// "meta.name".
Result<ListPage> ReadArchivesPage(std::string_view body);

// x/series/series: the series' name ("meta.name") and size, as a page without
// entries.
Result<ListPage> ReadSeriesMeta(std::string_view body);

// x/v2/history/toview: "list" and "count"; one page holds all there is.
Result<ListPage> ReadWatchLaterPage(std::string_view body);

// pgc/view/web/season: the main episodes ("result.episodes"; extras in sections
// are not the series).
Result<ListPage> ReadSeasonEpisodes(std::string_view body);

// The collection a video belongs to, from its view answer ("ugc_season").
struct CollectionRef {
  std::string seasonId;
  std::string ownerMid;
  std::string title;
  std::int64_t count = 0;  // "ep_count"
};

// x/web-interface/view: the collection, or nullopt when the video is in none.
Result<std::optional<CollectionRef>> ReadViewCollection(std::string_view body);

// The members of that collection, every section's episodes in order, as one page.
Result<ListPage> ReadViewCollectionEntries(std::string_view body);

}  // namespace bv
