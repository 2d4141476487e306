#pragma once
// An item read from the site's APIs when its page lacks the state the lookup reads:
// everything the window shows for it and the play information the download job
// takes its streams from, in the shapes a page gives. Toolkit-free; any thread.

#include <string>

#include "json/json_document.h"
#include "lookup/site_api.h"
#include "net/text.h"
#include "site/item_reference.h"
#include "site/play_answer.h"

namespace bv {

struct ApiItem {
  Text title;        // TitleLabel: the title, with the part for a video of several parts
  Text description;  // DescriptionLabel
  Text episodeLine;  // EpisodeLabel: title format, "：", long title; empty for a video
  Text coverAddress;
  // What names the output file: the title, and a label after "-" (the part, or the
  // episode's title format; empty for a video of one part).
  Text fileTitle;
  Text fileLabel;
  int partCount = 1;  // the parts of a video (its "pages"); 1 for an episode
  // The ids, exact; the play URL is asked for the reference's cid.
  ItemReference reference;
  // The play URL's answer as it came (UTF-8; an episode's under "result"), and
  // read.
  std::string playBody;
  PlayAnswer play;
};

// view for the part's cid, then the signed play URL. `bvidTail` is what follows "BV".
// A failure is the first request's or reading's that failed; ApiFailureOf it gives
// the refusal in the API clients' kinds.
Result<ApiItem> LookUpVideoThroughApis(const ApiClient& client, WbiKeyCache& keys,
                                       const Text& bvidTail, int part);

// season for the episode, then the episode play URL; failures as above, and
// NotFound for an episode without a cid.
Result<ApiItem> LookUpEpisodeThroughApis(const ApiClient& client, const Text& epId);

// The play URL request of the lookups above, made again for an item they described
// (stream addresses expire): the video's signed one (`itemId` what follows "BV"),
// or the episode's (`itemId` the ep id), for `cid`.
Result<ApiDocument> FetchApiPlayInfo(const ApiClient& client, WbiKeyCache& keys, IdKind kind,
                                     const Text& itemId, const Text& cid);

// "P<N> <part title>" for part N of a video whose state lists its parts at
// `pagesPath` (a page's "videoData.pages", the view's "data.pages"); empty for the
// only part of a single-part video.
Text PartLabel(const JsonDocument& state, const std::string& pagesPath, int part);

// The cid of part N as the document's text, or empty when the list has no such
// part. The lookup reads the page's ids exactly (src/site/item_reference.h); this
// serves what still reads them from a document.
Text PartCid(const JsonDocument& state, const std::string& pagesPath, int part);

// "<title> P<N> <part title>", or the title alone when the label is empty.
Text TitleWithPart(const Text& title, const Text& partLabel);

}  // namespace bv
