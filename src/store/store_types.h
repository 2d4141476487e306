#pragma once
// What the store keeps: the rows of the download list and the entries of the
// history of finished items, as the faces and the queue runner see them.
//
// Every Text here is a system text, as everywhere in the core; the store keeps
// them as UTF-8 in the file, so the file reads the same in any SQLite tool. Ids of
// the site stay texts from end to end: they can exceed what a double holds.

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/text.h"

namespace bv {

enum class ItemKind { Video, Episode };

// Where a row of the list is. Fetching and Merging are "running": a runner has
// claimed the row, and only the process that did so moves it on.
enum class ItemState { Waiting, Fetching, Merging, Done, Failed, Stopped };

bool IsRunning(ItemState state);

// The stable names the file keeps ("video", "waiting" ...), and back; nullopt for
// a name this program does not know.
std::string_view ItemKindName(ItemKind kind);
std::optional<ItemKind> ParseItemKind(std::string_view name);
std::string_view ItemStateName(ItemState state);
std::optional<ItemState> ParseItemState(std::string_view name);

// Seconds since 1970-01-01 UTC.
using StoreTime = std::int64_t;

// One row of the download list.
struct ListItem {
  std::int64_t id = 0;  // given by the store when added; never reused
  int position = 0;     // 0-based place in the list, given by the store
  Text input;           // the id or address as the user gave it
  ItemKind kind = ItemKind::Video;
  Text bvid;  // a video's "BV…" id
  Text aid;   // a video's number, digits only
  Text cid;   // the part's content id
  Text epId;  // an episode's number, digits only
  int part = 1;
  Text title;
  Text partLabel;   // the part's or the episode's name
  int quality = 0;  // the site's quality number (80, 116 …); 0 for none chosen
  Text qualityText;
  Text codecOrder;  // the caller's name for the codec order
  // The extras options as the caller serialised them; kept byte for byte.
  std::string options;
  ItemState state = ItemState::Waiting;
  int percent = 0;  // 0 to 100
  Text message;     // the last thing the row's job said (a failure's reason)
  Text outputPath;  // the finished file, or where it is to go
  StoreTime createdAt = 0;
  StoreTime updatedAt = 0;
};

// A change to one row: only the fields set are written.
struct ItemChange {
  std::optional<ItemState> state = std::nullopt;
  std::optional<int> percent = std::nullopt;  // clamped to 0..100
  std::optional<Text> message = std::nullopt;
  std::optional<Text> outputPath = std::nullopt;
};

// One finished item.
struct HistoryEntry {
  std::int64_t id = 0;  // given by the store
  Text itemKey;         // MakeItemKey's text
  int quality = 0;
  Text codec;
  Text outputPath;
  std::int64_t fileSize = 0;
  StoreTime finishedAt = 0;  // 0 when recording: now
  Text title;
};

}  // namespace bv
