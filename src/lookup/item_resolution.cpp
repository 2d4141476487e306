#include "lookup/item_resolution.h"

#include "net/system_texts.h"
#include "site/item_reference.h"

namespace bv {
namespace {

// The season's first main episode, as the site's own page starts a visitor there.
Result<ResolvedInput> FirstEpisode(const ItemInput& input, const ApiClient& client) {
  Result<ApiDocument> season = FetchSeason(client, {}, input.id);
  if (!season) return Fail(std::move(season).error());
  // Real answers may name the episode's id "id" only.
  const Result<SeasonEpisode> first = ReadSeasonEpisode(season->body, {});
  if (!first) return Fail(FailureKind::NotFound, "the season lists no episode");
  ResolvedInput resolved;
  resolved.kind = IdKind::Episode;
  resolved.pageId = first->reference.epId.Text();
  // The id becomes part of the page address: digits only.
  if (!IsPlausibleId(IdKind::Episode, resolved.pageId))
    return Fail(FailureKind::NotFound, "the season's first episode has no usable id");
  return resolved;
}

Result<ResolvedInput> VideoOfAid(const ItemInput& input, const ApiClient& client) {
  Result<ApiDocument> view = FetchView(client, {}, input.id);
  if (!view) return Fail(std::move(view).error());
  // Old answers write "bvid": ""; the reference then computes it from the aid.
  const Result<ItemReference> video = ReadViewReference(view->body, 1);
  const Text bvid = video ? Text(video->bvid) : view->document.GetText("data.bvid");
  // The id becomes part of the page address: letters and digits only.
  if (!StartsWith(bvid, "BV") || !IsPlausibleId(IdKind::Video, bvid.substr(2)))
    return Fail(FailureKind::NotFound, "the view names no usable bvid");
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

Result<ItemInput> FollowShortLink(const ItemInput& input, const LookupOrigins& origins,
                                  const ApiClient& client) {
  if (input.form != InputForm::ShortLink) return input;
  Result<ItemInput> target = ResolveShortLink(origins.shortLinkOrigin, input.id, origins.siteOrigin,
                                              input.kind, client.abortRequested);
  if (!target) return target;
  // The target is an address of the site; it never leads to another link.
  if (target->form == InputForm::ShortLink)
    return Fail(FailureKind::Site, "the short link leads to another short link");
  // A part written after the link wins over the one its target names.
  if (input.partGiven) {
    target->part = input.part;
    target->partGiven = true;
  }
  return target;
}

Result<ResolvedInput> ResolveInput(const ItemInput& input, const LookupOrigins& origins,
                                   const ApiClient& client) {
  switch (input.form) {
    case InputForm::AvNumber:
      return VideoOfAid(input, client);
    case InputForm::SeasonId:
      return FirstEpisode(input, client);
    case InputForm::ShortLink: {
      const Result<ItemInput> target = FollowShortLink(input, origins, client);
      if (!target) return Fail(target.error());
      return ResolveInput(*target, origins, client);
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
