#include "site/item_reference.h"

#include <charconv>
#include <limits>
#include <utility>

#include "idconv/av_to_bv.h"
#include "site/json_fields.h"
#include "site/site_answer.h"

namespace bv {
namespace {

// Outside lists are read up to these lengths: more than any real answer lists.
constexpr std::size_t kMaxPages = 2000;
constexpr std::size_t kMaxSections = 200;
constexpr std::size_t kMaxSectionEpisodes = 5000;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The id under `names`, each read from its string twin ("cid_str") first: the site
// adds a twin where the number outgrows a double. 0 is the site's "none" (a
// section item without a cid, a trimmed archive), and so is no id here.
SiteId ExactId(const SiteJson& object, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const std::string twin = std::string(name) + "_str";
    std::string digits = IdMember(object, {twin, name});
    if (digits.empty()) continue;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) continue;
    return SiteId(digits.substr(first));
  }
  return {};
}

// "BV" and letters or digits: only such a text may go into an address or a query.
bool IsBvid(std::string_view text) {
  if (text.size() < 3 || text.size() > 32 || !text.starts_with("BV")) return false;
  for (const char c : text.substr(2)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The answer's BV id, else the one the aid converts to where the converter can.
void SetBvid(ItemReference& reference, const SiteJson& object) {
  const std::string bvid = StringMember(object, {"bvid", "bv_id"});
  if (IsBvid(bvid)) {
    reference.bvid = bvid;
    reference.bvidOrigin = BvidOrigin::Answer;
    return;
  }
  const std::optional<std::int64_t> aid = reference.aid.Number();
  if (aid && *aid <= std::numeric_limits<std::int32_t>::max()) {
    reference.bvid = "BV" + AvToBv(static_cast<std::int32_t>(*aid));
    reference.bvidOrigin = BvidOrigin::FromAid;
    reference.note = "the answer gives no usable BV id; computed from the aid";
    return;
  }
  reference.bvidOrigin = BvidOrigin::None;
  reference.note = reference.aid.Empty()
                       ? "the answer gives neither a BV id nor an aid"
                       : "the answer gives no usable BV id, and aid " + reference.aid.Text() +
                             " is beyond what converts offline";
}

// "stat.danmaku" of a video or an episode entry ("danmakus" in some season answers):
// a count only where it reads as one, never a neutral 0 for a stat that is missing.
std::optional<std::int64_t> DanmakuCount(const SiteJson& item) {
  const SiteJson* stat = Member(item, {"stat"});
  if (!stat || !stat->is_object()) return std::nullopt;
  const std::int64_t count = IntegerOf(Member(*stat, {"danmaku", "danmakus"}), -1);
  return count >= 0 ? std::optional<std::int64_t>(count) : std::nullopt;
}

// The cid of the pages[] entry numbered `part`; empty when the list has none.
SiteId PartCid(const SiteJson& video, int part) {
  SiteId cid;
  ForEachElement(Member(video, {"pages"}), kMaxPages, [&](const SiteJson& page) {
    if (cid.Empty() && IntegerMember(page, {"page"}) == part) cid = ExactId(page, {"cid"});
  });
  return cid;
}

ItemReference VideoReference(const SiteJson& video, int part, ReferenceSource source) {
  ItemReference reference;
  reference.kind = IdKind::Video;
  reference.source = source;
  reference.part = part;
  reference.aid = ExactId(video, {"aid"});
  SetBvid(reference, video);
  reference.danmakuCount = DanmakuCount(video);
  return reference;
}

Result<SiteJson> ParseObject(std::string_view utf8) {
  Result<SiteJson> parsed = ParseSiteJson(utf8);
  if (!parsed) return parsed;
  if (!parsed->is_object()) return Fail(FailureKind::Site, "the text is not a JSON object");
  return parsed;
}

// The payload of a successful answer; a refusal or a missing payload fails.
Result<SiteAnswer> SuccessfulAnswer(std::string_view utf8Body) {
  Result<SiteAnswer> answer = SiteAnswer::Read(utf8Body);
  if (!answer) return answer;
  if (Result<void> refused = answer->Refusal(); !refused) return Fail(std::move(refused).error());
  if (!answer->Payload()) return Fail(FailureKind::Site, "the answer carries nothing");
  return answer;
}

SeasonEpisode EpisodeOf(const SiteJson& entry, const SiteId& seasonId) {
  SeasonEpisode episode;
  ItemReference& reference = episode.reference;
  reference.kind = IdKind::Episode;
  reference.source = ReferenceSource::SeasonAnswer;
  reference.epId = ExactId(entry, {"ep_id", "id"});
  reference.aid = ExactId(entry, {"aid"});
  reference.cid = ExactId(entry, {"cid"});
  reference.seasonId = seasonId;
  SetBvid(reference, entry);
  reference.danmakuCount = DanmakuCount(entry);
  episode.title = StringMember(entry, {"title"});
  episode.longTitle = StringMember(entry, {"long_title"});
  return episode;
}

bool IsEpisode(const SiteJson& entry, std::string_view epId) {
  return entry.is_object() &&
         (ExactId(entry, {"ep_id"}).Text() == epId || ExactId(entry, {"id"}).Text() == epId);
}

}  // namespace

SiteId::SiteId(std::string digits) {
  if (AllDigits(digits)) digits_ = std::move(digits);
}

std::optional<std::int64_t> SiteId::Number() const {
  std::int64_t value = 0;
  const char* end = digits_.data() + digits_.size();
  const auto [at, error] = std::from_chars(digits_.data(), end, value);
  if (digits_.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

Result<ItemReference> ReadViewReference(std::string_view utf8Body, int part) {
  Result<SiteAnswer> answer = SuccessfulAnswer(utf8Body);
  if (!answer) return Fail(std::move(answer).error());
  const SiteJson* video = answer->Payload();
  // view/detail nests the view one level down.
  if (const SiteJson* nested = Member(*video, {"View"}); nested && nested->is_object())
    video = nested;
  ItemReference reference = VideoReference(*video, part, ReferenceSource::ViewAnswer);
  reference.cid = PartCid(*video, part);
  if (reference.cid.Empty() && part == 1) reference.cid = ExactId(*video, {"cid"});
  if (reference.aid.Empty() && reference.bvid.empty())
    return Fail(FailureKind::Site, "the answer names no video");
  if (reference.cid.Empty())
    return Fail(FailureKind::NotFound, "the video has no part " + std::to_string(part));
  return reference;
}

Result<ItemReference> ReadVideoStateReference(std::string_view utf8State, int part) {
  Result<SiteJson> state = ParseObject(utf8State);
  if (!state) return Fail(std::move(state).error());
  const SiteJson* video = Member(*state, {"videoData"});
  if (!video || !video->is_object()) return Fail(FailureKind::Site, "the state has no videoData");
  ItemReference reference = VideoReference(*video, part, ReferenceSource::PageState);
  if (part > 1) reference.cid = PartCid(*video, part);
  // The page's own part where the list does not name the one asked for.
  if (reference.cid.Empty()) reference.cid = ExactId(*video, {"cid"});
  return reference;
}

Result<ItemReference> ReadEpisodeStateReference(std::string_view utf8State) {
  Result<SiteJson> state = ParseObject(utf8State);
  if (!state) return Fail(std::move(state).error());
  const SiteJson* episode = Member(*state, {"epInfo"});
  if (!episode || !episode->is_object()) return Fail(FailureKind::Site, "the state has no epInfo");
  ItemReference reference;
  reference.kind = IdKind::Episode;
  reference.source = ReferenceSource::PageState;
  reference.epId = ExactId(*episode, {"ep_id", "id"});
  reference.aid = ExactId(*episode, {"aid"});
  reference.cid = ExactId(*episode, {"cid"});
  SetBvid(reference, *episode);
  reference.danmakuCount = DanmakuCount(*episode);
  if (const SiteJson* media = Member(*state, {"mediaInfo"}))
    reference.seasonId = ExactId(*media, {"season_id", "ssId", "ss_id"});
  return reference;
}

Result<SeasonEpisode> ReadSeasonEpisode(std::string_view utf8Body, std::string_view epId) {
  Result<SiteAnswer> answer = SuccessfulAnswer(utf8Body);
  if (!answer) return Fail(std::move(answer).error());
  const SiteJson& season = *answer->Payload();
  const SiteId seasonId = ExactId(season, {"season_id"});
  const SiteJson* found = nullptr;
  const auto search = [&](const SiteJson* list, std::size_t cap) {
    ForEachElement(list, cap, [&](const SiteJson& entry) {
      if (found || !entry.is_object()) return;
      const bool wanted =
          epId.empty() ? !ExactId(entry, {"ep_id", "id"}).Empty() : IsEpisode(entry, epId);
      if (wanted) found = &entry;
    });
  };
  search(Member(season, {"episodes"}), kMaxSectionEpisodes);
  // Trailers and clips are no first episode.
  if (!epId.empty())
    ForEachElement(Member(season, {"section"}), kMaxSections, [&](const SiteJson& section) {
      search(Member(section, {"episodes"}), kMaxSectionEpisodes);
    });
  if (!found) return Fail(FailureKind::NotFound, "the season lists no such episode");
  return EpisodeOf(*found, seasonId);
}

Result<std::vector<SeasonEpisode>> ReadSeasonEpisodes(std::string_view utf8Body, std::size_t cap) {
  Result<SiteAnswer> answer = SuccessfulAnswer(utf8Body);
  if (!answer) return Fail(std::move(answer).error());
  const SiteJson& season = *answer->Payload();
  const SiteId seasonId = ExactId(season, {"season_id"});
  std::vector<SeasonEpisode> episodes;
  ForEachElement(Member(season, {"episodes"}), cap, [&](const SiteJson& entry) {
    if (!entry.is_object()) return;
    SeasonEpisode episode = EpisodeOf(entry, seasonId);
    if (!episode.reference.epId.Empty()) episodes.push_back(std::move(episode));
  });
  return episodes;
}

}  // namespace bv
