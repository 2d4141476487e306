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
  ApiFailure failure = ApiFailure::None;  // the resolution itself failed
};

// Resolves av numbers (view by aid), seasons (their first episode) and short links
// (one redirect, to the site only); the other forms need no request.
ResolvedInput ResolveInput(const ItemInput& input, const LookupOrigins& origins,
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
