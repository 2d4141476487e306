#pragma once
// From what IdEdit holds to the page the lookup and the download job request: ids
// that need the site to be named (av numbers, seasons, short links) are resolved
// here, through the APIs. Toolkit-free; runs on any thread.

#include <string>

#include "lookup/item_input.h"
#include "lookup/site_api.h"
#include "net/text.h"

namespace bv {

struct LookupOrigins {
  std::string siteOrigin;
  std::string apiOrigin;
  std::string shortLinkOrigin;
};

struct ResolvedInput {
  IdKind kind = IdKind::Video;
  // What follows "/video/BV" or "/bangumi/play/ep"; for unrecognised input and a
  // bare id typed as always, the text exactly as typed.
  Text pageId;
  int part = 1;
};

// A short link followed to the item its target names (one redirect, to the site
// only), with a part written after the link in place of the target's; any other
// input as it is. What comes back is never a short link.
Result<ItemInput> FollowShortLink(const ItemInput& input, const LookupOrigins& origins,
                                  const ApiClient& client);

// Resolves av numbers (view by aid) and seasons (their first episode), after
// following a short link; the other forms need no request. A failure concerns the
// kind of the input that failed: that of the short link's target when it led to
// one (FollowShortLink), else the input's own. ApiFailureOf it gives the refusal.
Result<ResolvedInput> ResolveInput(const ItemInput& input, const LookupOrigins& origins,
                                   const ApiClient& client);

// SiteOrigin + "/video/BV" or "/bangumi/play/ep" + the id, and "?p=N" for a part
// after the first.
std::string ItemPageAddress(const std::string& siteOrigin, IdKind kind, const Text& pageId,
                            int part);

// True when the page id could name an item of the kind (letters and digits for a
// video, digits for an episode); only then are the APIs asked after a page failed.
bool IsPlausibleId(IdKind kind, const Text& pageId);

// The message for a lookup that failed with `failure`: the refusal texts, "视频已失效"
// for a removed video, else the kind's own message ("该视频无法解析" / "解析失败").
Text LookupFailureText(IdKind kind, ApiFailure failure);

}  // namespace bv
