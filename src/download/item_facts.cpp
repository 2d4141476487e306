/*
 * Gathers the descriptive facts of a job's item, such as its title, uploader, cover and duration,
 * from one API answer. FetchItemFacts sends the season request for an episode and the view request
 * for the other kinds, then passes the body to the matching reader. Each reader goes over the body
 * twice: first a reference reader resolves the ids, and its failure ends the read; then Payload
 * parses the JSON for the remaining fields.
 */
#include "download/item_facts.h"

#include <algorithm>

#include "download/download_job.h"
#include "lookup/site_api.h"
#include "net/code_pages.h"
#include "site/item_reference.h"
#include "site/json_fields.h"

namespace bv {
namespace {

// 31,622,400 seconds, or 31,622,400,000 milliseconds, which needs the 64-bit type.
constexpr std::int64_t kMostSeconds = 366LL * 24 * 3600;

// The payload of a successful answer under `key`, or why there is none.
Result<SiteJson> Payload(std::string_view body, const char* key) {
  Result<SiteJson> answer = ParseSiteJson(body);
  if (!answer) return answer;
  const SiteJson* payload = Member(*answer, {key});
  // A missing code counts as -1 and so as a failure. The payload must be an object because the
  // readers look up members in it.
  if (IntegerMember(*answer, {"code"}, -1) != 0 || !payload || !payload->is_object())
    return Fail(FailureKind::Site,
                "the answer names no item: " + StringMember(*answer, {"message"}));
  return *payload;
}

// An answer that named no item, in the words the readers above use for one (the
// site's message is a system text; the notes beside the video read UTF-8).
Failure FactsFailure(Failure failure) {
  // Only the message changes, the kind stays. A Network failure with no message is reported as an
  // unparsable answer; the rest get the prefix.
  failure.message = failure.kind == FailureKind::Network && failure.message.empty()
                        ? std::string("the answer is not JSON")
                        : "the answer names no item: " + AnsiToUtf8(failure.message);
  return failure;
}

std::optional<std::int64_t> PositiveTime(const SiteJson& object, std::string_view name) {
  const std::int64_t value = IntegerMember(object, {name}, 0);
  return value > 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Part `part` of the view's pages (numbered by "page", in no set order).
const SiteJson* PageOf(const SiteJson& video, int part) {
  // Matches by number, not position, and the first match wins. The pointer leads into the caller's
  // JSON and is valid only as long as that lives.
  const SiteJson* found = nullptr;
  ForEachElement(Member(video, {"pages"}), 1000, [&](const SiteJson& page) {
    if (!found && IntegerMember(page, {"page"}) == part) found = &page;
  });
  return found;
}

// The episode of a season's main list (then of its sections) with id `epId`.
const SiteJson* EpisodeOf(const SiteJson& season, std::string_view epId) {
  const SiteJson* found = nullptr;
  const auto visit = [&](const SiteJson& episode) {
    if (!found && IdMember(episode, {"ep_id", "id"}) == epId) found = &episode;
  };
  // The main list goes first and later matches are ignored, so an id also present in a section
  // resolves to the main list's entry.
  ForEachElement(Member(season, {"episodes"}), 5000, visit);
  ForEachElement(Member(season, {"section"}), 1000, [&](const SiteJson& section) {
    ForEachElement(Member(section, {"episodes"}), 5000, visit);
  });
  return found;
}

}  // namespace

Result<ItemFacts> ReadViewFacts(std::string_view utf8Body, int part) {
  Result<ItemReference> reference = ReadViewReference(utf8Body, part);
  if (!reference) return Fail(std::move(reference).error());
  Result<SiteJson> data = Payload(utf8Body, "data");
  if (!data) return Fail(std::move(data).error());
  const SiteJson* nested = Member(*data, {"View"});
  // The video sits under "View" or is the payload itself; this reference covers both and depends
  // on data staying alive.
  const SiteJson& video = nested && nested->is_object() ? *nested : *data;
  ItemFacts facts;
  facts.aid = reference->aid.Text();
  facts.cid = reference->cid.Text();
  facts.title = StringMember(video, {"title"});
  const SiteJson* page = PageOf(video, part);
  // The part's name is added only when there are several: "Trip" with part "Day 2" becomes "Trip -
  // Day 2", while a single-part video stays "Trip".
  if (IntegerMember(video, {"videos"}, 1) > 1 && page) {
    const std::string partTitle = StringMember(*page, {"part"});
    if (!partTitle.empty()) facts.title += " - " + partTitle;
  }
  if (const SiteJson* owner = Member(video, {"owner"}))
    facts.uploader = StringMember(*owner, {"name"});
  if (const SiteJson* season = Member(video, {"ugc_season"}))
    facts.album = StringMember(*season, {"title"});
  facts.description = StringMember(video, {"desc"});
  facts.coverAddress = StringMember(video, {"pic"});
  facts.publishedAt = PositiveTime(video, "pubdate");
  // The part's own length is used when its page was found, else the video's; 90 gives 90000 below,
  // and zero or less gives 0.
  const std::int64_t seconds = IntegerMember(page ? *page : video, {"duration"}, 0);
  // Beyond a year is no length of a video, and would overflow as milliseconds.
  facts.durationMs = seconds > 0 && seconds <= kMostSeconds ? seconds * 1000 : 0;
  return facts;
}

Result<ItemFacts> ReadSeasonFacts(std::string_view utf8Body, std::string_view epId) {
  Result<SeasonEpisode> episode = ReadSeasonEpisode(utf8Body, epId);
  if (!episode) return Fail(std::move(episode).error());
  Result<SiteJson> season = Payload(utf8Body, "result");
  if (!season) return Fail(std::move(season).error());
  ItemFacts facts;
  facts.aid = episode->reference.aid.Text();
  facts.cid = episode->reference.cid.Text();
  facts.album = StringMember(*season, {"season_title", "title"});
  facts.title = StringMember(*season, {"title"});
  // Empty pieces leave no stray separator: "Show", "3" and "Return" give "Show - 3 - Return", and
  // without a season title "3 - Return".
  for (const std::string* label : {&episode->title, &episode->longTitle})
    if (!label->empty()) facts.title += (facts.title.empty() ? "" : " - ") + *label;
  facts.description = StringMember(*season, {"evaluate"});
  if (const SiteJson* up = Member(*season, {"up_info"}))
    facts.uploader = StringMember(*up, {"uname"});
  if (const SiteJson* found = EpisodeOf(*season, episode->reference.epId.Text())) {
    facts.coverAddress = StringMember(*found, {"cover"});
    facts.publishedAt = PositiveTime(*found, "pub_time");
    // Stored without the factor of 1000 that ReadViewFacts applies; a negative value becomes 0.
    facts.durationMs = std::max<std::int64_t>(0, IntegerMember(*found, {"duration"}, 0));
  }
  // The season's cover stands in when the episode was not found or has none.
  if (facts.coverAddress.empty()) facts.coverAddress = StringMember(*season, {"cover"});
  return facts;
}

Result<ItemFacts> FetchItemFacts(DownloadJob& job) {
  ApiClient client;
  client.apiOrigin = job.settings.apiOrigin;
  client.cookies = &job.CookieText;
  client.abortRequested = job.AbortCheck();
  if (job.kind == JobKind::Episode) {
    const Result<ApiDocument> answer = FetchSeason(client, job.identifier, {});
    if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
    if (!answer) return Fail(FactsFailure(answer.error()));
    return ReadSeasonFacts(answer->body, job.identifier);
  }
  // The identifier is kept without its "BV", so the prefix is put back for the request.
  const Result<ApiDocument> answer = FetchView(client, "BV" + job.identifier, {});
  if (job.StopRequested()) return Fail(FailureKind::Stopped, "stopped");
  if (!answer) return Fail(FactsFailure(answer.error()));
  return ReadViewFacts(answer->body, job.part);
}

}  // namespace bv
