#pragma once
// Looking up a video or an episode: fetches its page (and for a video whose page
// carries no play information, the play-URL endpoint), and returns what a face
// shows of it. Touches no window; any face (the window, the command line) turns the
// result into its own output.

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "config/settings.h"
#include "net/text.h"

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
  // The notices also come back in the result.
  std::function<void(const Text&)> onNotice = {};
};

enum class LookupFailure {
  NoKind,       // no kind chosen; nothing was asked
  Removed,      // the site says the video is gone
  Unparsable,   // a video page of no known shape
  ParseFailed,  // an episode page of no known shape
  Refused,      // the site's risk control, or a region or payment limit (named in the message)
  Stopped,      // the caller asked the lookup to stop
  Internal,     // a fault of the program itself (the message says what broke)
};

struct LookupResult {
  IdKind kind = IdKind::Video;
  LookupPath path = LookupPath::Page;
  std::optional<LookupFailure> failure;
  // What the user is told: the failure's message, or notices about a found item
  // (the forced path), already handed to the request's onNotice.
  Text message;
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

  bool Found() const { return !failure.has_value(); }
};

// Blocks the calling thread for its requests; safe on any thread, and never throws
// (a fault gives LookupFailure::Internal). `settings` gives the origins and the
// login cookie. A stop request aborts the request in flight and gives
// LookupFailure::Stopped.
LookupResult LookUpItem(const LookupRequest& request, const Settings& settings,
                        std::stop_token stop = {});

}  // namespace bv
