#pragma once
// Which item an answer describes, read exactly: the ids of a video or an episode
// from the view answer, a page's state, or the season answer.
//
// Ids leave as decimal text. Cids pass 2^32, aids reach 2^51, and some ids of the
// site pass 2^53, where a double (and so a JsonDocument, which prints "%.13g")
// loses digits. These readers take the raw UTF-8 text, whose integers nlohmann
// keeps exact, and prefer a string twin ("id_str") where the site sends one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/settings.h"

namespace bv {

// A numeric id of the site, held as its decimal digits.
class SiteId {
 public:
  SiteId() = default;
  // Kept only when `digits` is all decimal digits; anything else gives no id.
  explicit SiteId(std::string digits);

  const std::string& Text() const { return digits_; }
  bool Empty() const { return digits_.empty(); }
  // The value where it fits 64 bits; none for no id or a longer one.
  std::optional<std::int64_t> Number() const;

  bool operator==(const SiteId& other) const = default;

 private:
  std::string digits_;
};

// Where a reference was read.
enum class ReferenceSource { PageState, ViewAnswer, SeasonAnswer };

// How the BV id came about. Old view answers write "bvid": "", and the id is
// then computed from the aid, which the converter does for 32-bit numbers only.
enum class BvidOrigin { Answer, FromAid, None };

struct ItemReference {
  IdKind kind = IdKind::Video;
  std::string bvid;  // "BV…"; empty when neither the answer nor the aid gives one
  BvidOrigin bvidOrigin = BvidOrigin::None;
  SiteId aid;
  SiteId cid;       // of the part, or of the episode
  SiteId epId;      // episodes only
  SiteId seasonId;  // episodes only, where the answer names the season
  int part = 1;     // the part of a video; 1 for an episode
  LookupPath path = LookupPath::Page;
  ReferenceSource source = ReferenceSource::PageState;
  // Why the BV id is missing or was computed, in a few English words; empty when
  // the answer gave it.
  std::string note;
  // The danmaku (bullet comments) the site counts for the item ("stat.danmaku" of a
  // video, of an episode where its entry carries a stat); none when the answer does
  // not say, which is not the same as none posted.
  std::optional<std::int64_t> danmakuCount;
};

// x/web-interface/view (its payload under "data", or "data.View" as view/detail
// nests it): the video and part `part`, whose cid is the pages[] entry numbered
// `part` (the list need not be in order), else "cid" for part 1. A refusal, an
// answer without a video or without that part is a failure that says why.
Result<ItemReference> ReadViewReference(std::string_view utf8Body, int part);

// A video page's state ("__INITIAL_STATE__", as UTF-8): "videoData" with the
// cid of part `part` from its pages where the page lists it, else its own cid.
Result<ItemReference> ReadVideoStateReference(std::string_view utf8State, int part);

// An episode page's state: "epInfo" (ids) and "mediaInfo" (the season).
Result<ItemReference> ReadEpisodeStateReference(std::string_view utf8State);

// One episode of a season answer (pgc/view/web/season, under "result").
struct SeasonEpisode {
  ItemReference reference;
  std::string title;      // the label: "1", "PV", "原版" (UTF-8)
  std::string longTitle;  // the name; often empty (UTF-8)
};

// The episode `epId` among the main episodes, then among the extras of the
// sections; the first main episode when `epId` is empty. Episodes name their id
// "ep_id" or only "id".
Result<SeasonEpisode> ReadSeasonEpisode(std::string_view utf8Body, std::string_view epId);

// Every main episode, in the answer's order (extras are not the series), at most
// `cap` of them: a forged list must not start thousands of jobs.
Result<std::vector<SeasonEpisode>> ReadSeasonEpisodes(std::string_view utf8Body,
                                                      std::size_t cap = 2000);

}  // namespace bv
