#pragma once
// Looking up a video or an episode: fetches its page (and for a video whose page
// carries no play information, the play-URL endpoint), and returns what a face
// shows of it. Touches no window; any face (the window, the command line) turns the
// result into its own output.

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/result.h"
#include "config/settings.h"
#include "net/text.h"
#include "site/item_reference.h"
#include "site/play_answer.h"

namespace bv {

struct LookupRequest {
  // None when no kind is chosen: nothing is looked up.
  std::optional<IdKind> kind;
  // What the user gave: a bare id (the number after "ep", the text after "BV") is
  // requested exactly as given; prefixed ids, page addresses, short links and "p=N"
  // are read first, and may name the other kind (the result's kind says which).
  Text identifier;
  // Told each notice about the item (the forced path's) at the point where the
  // lookup reaches it, on the lookup's thread; the lookup goes on only once it
  // returns, so a face that shows a box returns when the user has closed it.
  // The notices also come back with the found item.
  std::function<void(const Text&)> onNotice = {};
  // Asked before each request to the site (page, APIs, cover), on the lookup's
  // thread; a batch paces its requests here. Returning false stops the lookup.
  std::function<bool()> beforeRequest = {};
};

// An item a lookup found: what a face shows of it, and what the download job needs
// again.
struct FoundItem {
  IdKind kind = IdKind::Video;
  LookupPath path = LookupPath::Page;
  // Notices about the item (the forced path's), already handed to the request's
  // onNotice.
  std::vector<Text> notices;

  Text title;
  Text description;                 // a video's description, a series' evaluation text
  Text episodeLine;                 // episodes only: "第1话：..."; empty for videos
  Bytes cover;                      // the picture file's bytes; empty when it could not be fetched
  std::vector<Text> qualities;      // descriptions, in the site's order
  std::vector<int> qualityNumbers;  // the site's numbers for them, same order
  // The play information's JSON text, and the ids the download job needs again.
  Text playInfo;
  Text bvid;
  Text cid;
  int partCount = 1;  // the parts of a video ("p=1" … "p=partCount"); 1 for an episode

  // The play information read: entry i of `play.qualities` is entry i of the list
  // above, with whether the answer holds a stream for it and what a missing one
  // needs; the streams themselves, for what a face tells of them.
  PlayAnswer play;
  // The item's ids, exact (a cid past 2^32, an aid up to 2^51), from wherever the
  // lookup found the item.
  ItemReference reference;

  // Whether the answer holds a stream for entry `index` of the quality list.
  bool HasStream(std::size_t index) const {
    return index < play.qualities.size() && play.qualities[index].hasStream;
  }
  // The first entry of the list that has a stream; none when none has.
  std::optional<std::size_t> FirstQualityWithStream() const {
    for (std::size_t i = 0; i < qualities.size(); ++i)
      if (HasStream(i)) return i;
    return std::nullopt;
  }
};

// What a lookup came to: the item, or a Failure whose message is what the user is
// told (a system text; empty when nothing was asked). Its kind keeps the lookup's
// distinctions: Usage (no kind chosen), Removed (the site says the video is gone),
// Site (a page of no known shape; the item's kind says whether a video's or an
// episode's), RiskControl or RegionOrPayment (the site refused; the message names
// which), Stopped, Internal (a fault of the program itself; the message says what
// broke).
struct ItemLookup {
  // The kind of item the identifier named, whether or not it was found: an address
  // of the other kind switches the window's kind either way. A found item has the
  // same.
  IdKind kind = IdKind::Video;
  Result<FoundItem> item;
  // Why the lookup's last request got no answer ("timeout: ..."), when it got
  // none: beside the failure's message, for logs and the command line's details.
  std::string transferCause;
};

// Blocks the calling thread for its requests; safe on any thread, and never throws
// (a fault gives a failure of kind Internal). `settings` gives the origins and the
// login cookie. A stop request aborts the request in flight and gives a failure of
// kind Stopped.
ItemLookup LookUpItem(const LookupRequest& request, const Settings& settings,
                      std::stop_token stop = {});

// A lookup that broke before it could say why: a fault at the edge of a thread.
ItemLookup InternalLookupFailure(IdKind kind);

}  // namespace bv
