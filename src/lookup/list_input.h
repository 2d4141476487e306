#pragma once
// The addresses of lists that people paste: a favourites folder, an uploader's
// space and its upload pages, a collection or a series, the watch-later list and a
// season. Kept apart from RecogniseInput: an item's input reads as it always did,
// and only a face that takes lists asks this first.

#include <optional>
#include <string>
#include <string_view>

namespace bv {

enum class ListKind {
  Favourites,         // a favourites folder, by its media id ("ml…", "fid=")
  DefaultFavourites,  // an owner's default folder ("…/<mid>/favlist" without fid)
  Uploads,            // an uploader's videos, by the uploader's mid
  Collection,         // a collection (合集), by its season id and owner
  Series,             // a series (列表), by its series id and owner
  WatchLater,         // the logged-in account's watch-later list
  Season,             // a season of a series ("ss…")
};

// "favourites", "uploads", …: for output and tests.
std::string_view ListKindName(ListKind kind);

struct ListAddress {
  ListKind kind = ListKind::Favourites;
  // Favourites: the folder's media id; DefaultFavourites and Uploads: the owner's
  // mid; Collection and Series: their id; Season: the season id; WatchLater: empty.
  std::string id;
  std::string ownerMid;  // Collection and Series: the owner the site asks for
  // The play-all pages ("/list/…?bvid=") name the video being played; the address
  // still stands for the list.
  std::string currentBvid;

  bool operator==(const ListAddress&) const = default;
};

// The list the text names (UTF-8, surrounding text such as a share line allowed),
// or nullopt when it names no list: video and episode addresses, ids and anything
// unknown are left to RecogniseInput.
std::optional<ListAddress> RecogniseListAddress(std::string_view typed);

}  // namespace bv
