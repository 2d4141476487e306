#include "lookup/item_resolution.h"

#include "net/system_texts.h"
#include "site/item_reference.h"

namespace bv {
namespace {

ResolvedInput Failed(IdKind kind, ApiFailure failure) {
  ResolvedInput resolved;
  resolved.kind = kind;
  resolved.failure = failure == ApiFailure::None ? ApiFailure::Refused : failure;
  return resolved;
}

// The season's first main episode, as the site's own page starts a visitor there.
ResolvedInput FirstEpisode(const ItemInput& input, const ApiClient& client) {
  const Result<ApiDocument> season = FetchSeason(client, {}, input.id);
  if (!season) return Failed(IdKind::Episode, ApiFailureOf(season.error()));
  // Real answers may name the episode's id "id" only.
  const Result<SeasonEpisode> first = ReadSeasonEpisode(season->body, {});
  if (!first) return Failed(IdKind::Episode, ApiFailure::NotFound);
  ResolvedInput resolved;
  resolved.kind = IdKind::Episode;
  resolved.pageId = first->reference.epId.Text();
  // The id becomes part of the page address: digits only.
  if (!IsPlausibleId(IdKind::Episode, resolved.pageId))
    return Failed(IdKind::Episode, ApiFailure::NotFound);
  return resolved;
}

ResolvedInput VideoOfAid(const ItemInput& input, const ApiClient& client) {
  const Result<ApiDocument> view = FetchView(client, {}, input.id);
  if (!view) return Failed(IdKind::Video, ApiFailureOf(view.error()));
  // Old answers write "bvid": ""; the reference then computes it from the aid.
  const Result<ItemReference> video = ReadViewReference(view->body, 1);
  const Text bvid = video ? Text(video->bvid) : view->document.GetText("data.bvid");
  // The id becomes part of the page address: letters and digits only.
  if (!StartsWith(bvid, "BV") || !IsPlausibleId(IdKind::Video, bvid.substr(2)))
    return Failed(IdKind::Video, ApiFailure::NotFound);
  ResolvedInput resolved;
  resolved.pageId = bvid.substr(2);
  resolved.part = input.part;
  return resolved;
}

ResolvedInput Direct(const ItemInput& input) {
  ResolvedInput resolved;
  resolved.kind = input.kind;
  resolved.pageId = input.id;
  resolved.part = input.part;
  return resolved;
}

}  // namespace

ResolvedInput ResolveInput(const ItemInput& input, const LookupOrigins& origins,
                           const ApiClient& client) {
  switch (input.form) {
    case InputForm::AvNumber:
      return VideoOfAid(input, client);
    case InputForm::SeasonId:
      return FirstEpisode(input, client);
    case InputForm::ShortLink: {
      const ShortLinkResult link = ResolveShortLink(
          origins.shortLinkOrigin, input.id, origins.siteOrigin, input.kind, client.abortRequested);
      if (link.failure != ApiFailure::None) return Failed(input.kind, link.failure);
      // The target is an address of the site; it never leads to another link.
      if (link.target.form == InputForm::ShortLink) return Failed(input.kind, ApiFailure::Refused);
      // A part written after the link wins over the one its target names.
      ItemInput target = link.target;
      if (input.partGiven) {
        target.part = input.part;
        target.partGiven = true;
      }
      return ResolveInput(target, origins, client);
    }
    default:
      return Direct(input);
  }
}

std::string ItemPageAddress(const std::string& siteOrigin, IdKind kind, const Text& pageId,
                            int part) {
  std::string address = siteOrigin + (kind == IdKind::Episode ? "/bangumi/play/ep" : "/video/BV");
  address += pageId;
  if (kind == IdKind::Video && part > 1) address += "?p=" + std::to_string(part);
  return address;
}

bool IsPlausibleId(IdKind kind, const Text& pageId) {
  if (pageId.empty()) return false;
  for (const char c : pageId) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!digit && (kind == IdKind::Episode || !letter)) return false;
  }
  return true;
}

Text LookupFailureText(IdKind kind, ApiFailure failure) {
  const Text& generic = kind == IdKind::Video ? Texts().videoUnparsable : Texts().parseFailed;
  if (failure == ApiFailure::Removed && kind == IdKind::Episode) return generic;
  return FailureText(failure, generic);
}

}  // namespace bv
