/*
 * Reads the JSON answers behind the site's lists into ListPage values, and two single facts
 * besides: the default folder's id and the collection a video belongs to. Most readers go through
 * WithPayload, which deals with unreadable, refused and empty answers before the reader's lambda
 * sees the payload. Video lists then pass their elements to ReadVideoEntry, told by an EntryFields
 * which member names that list uses, and it files each one under entries or skipped. Whether
 * another page follows is worked out from the answer alone; no state is kept between calls.
 */
#include "site/list_pages.h"

#include <algorithm>
#include <utility>

#include "site/json_fields.h"
#include "site/site_answer.h"

namespace bv {
namespace {

// No page of the site holds more; a collection's view answer may hold a few
// thousand members. Anything beyond is a forged answer and is not read.
constexpr std::size_t kMostPerPage = 1000;
// Applied twice in ReadViewCollectionEntries: to each section, and to the sum over the sections.
constexpr std::size_t kMostCollectionMembers = 20000;
constexpr std::size_t kMostSections = 200;

// The title the site gives an entry it has taken down.
constexpr std::string_view kRemovedTitle = "已失效视频";

// Control characters could move a terminal's cursor or end a line early.
std::string CleanText(std::string text) {
  // The cast matters: where char is signed, the bytes of UTF-8 text above 0x7f are negative and
  // would be blanked as control characters.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// ASCII ranges only, so the result does not depend on the locale and bytes of multi-byte
// characters fail.
bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "BV" and letters and digits; anything else is no id to put in an address.
std::string BvidOf(const SiteJson& object) {
  const std::string bvid = StringMember(object, {"bvid", "bv_id"});
  if (bvid.size() < 3 || bvid.size() > 24 || !bvid.starts_with("BV")) return {};
  for (const char c : bvid)
    if (!IsAlnum(c)) return {};
  return bvid;
}

// The answer's payload handed to `read`, or the refusal or shape fault.
template <class Read>
auto WithPayload(std::string_view body, Read&& read) -> decltype(read(std::declval<SiteJson>())) {
  // The refusal is checked before the payload, so a refused answer without data reports the
  // refusal rather than "no data".
  Result<SiteAnswer> answer = SiteAnswer::Read(body);
  if (!answer) return Fail(std::move(answer).error());
  if (Result<void> refused = answer->Refusal(); !refused) return Fail(std::move(refused).error());
  const SiteJson* payload = answer->Payload();
  if (payload == nullptr) return Fail(FailureKind::Site, "the answer has no data");
  return read(*payload);
}

// A video entry of any list: its ids, title, time and what else the list names.
// Entries without an id, and those the site took down, go to the skipped list.
// Member names; an empty name is a field the list does not have.
struct EntryFields {
  // An empty name is still looked up, as the key "", and normally finds nothing, which leaves the
  // field at 0 or empty.
  std::string_view aid;
  std::string_view published, publishedTwin;
  std::string_view parts;
  std::string_view cid;
};

void ReadVideoEntry(const SiteJson& object, const EntryFields& fields, ListPage& page) {
  ListEntry entry;
  entry.bvid = BvidOf(object);
  entry.aid = IdMember(object, {fields.aid});
  entry.title = CleanText(StringMember(object, {"title"}));
  // The twin is used only when the first name is missing or unreadable; a readable 0 under the
  // first name stands. Negative times become 0, which means unknown.
  entry.published =
      std::max<std::int64_t>(0, IntegerMember(object, {fields.published, fields.publishedTwin}, 0));
  // Clamped while still 64 bits wide, so that the cast to int cannot change the value: 5000000000
  // becomes 100000.
  entry.parts = static_cast<int>(
      std::clamp<std::int64_t>(IntegerMember(object, {fields.parts}, 0), 0, 100000));
  entry.cid = IdMember(object, {fields.cid});
  // Some entries carry the cid inside a "page" object. In a favourites folder "page" is the number
  // of parts instead, hence the object check.
  if (entry.cid.empty())
    if (const SiteJson* first = Member(object, {"page"}); first && first->is_object())
      entry.cid = IdMember(*first, {"cid"});
  // A copy, taken while the entry is whole, since the entry may be moved away below.
  const std::string id = entry.bvid.empty() ? entry.aid : entry.bvid;
  // Tested before the id, because a removed entry can still carry a valid id and would otherwise
  // be listed as a video.
  if (entry.title == kRemovedTitle) {
    page.skipped.push_back({id, entry.title, std::string(kRemovedReason)});
  } else if (id.empty()) {
    page.skipped.push_back({id, entry.title, "the list names no id for it"});
  } else {
    page.entries.push_back(std::move(entry));
  }
}

// Counts raw elements, skipped ones included, so a page made up of removed entries does not look
// empty and end the list early.
std::size_t ElementCount(const SiteJson* array) {
  return array && array->is_array() ? array->size() : 0;
}

// A page of {num, size, total} under either spelling: more follows while the pages
// so far hold fewer than the total, and never after an empty page.
void ReadPaging(const SiteJson& payload, std::size_t elements, ListPage& page) {
  // Without a paging object, "more" stays false and the total keeps what it had.
  const SiteJson* paging = Member(payload, {"page"});
  if (!paging || !paging->is_object()) return;
  const std::int64_t number = IntegerMember(*paging, {"num", "page_num", "pn"}, 0);
  const std::int64_t size = IntegerMember(*paging, {"size", "page_size", "ps"}, 0);
  page.total = IntegerMember(*paging, {"total", "count"}, -1);
  // The last page is the total divided by the size, rounded up: 45 entries at 20 a page give 2 + 1
  // = 3, so page 2 has more and page 3 has not. The size > 0 test must stay ahead of the division.
  // Dividing also avoids number * size, which could overflow on absurd values.
  page.more = elements > 0 && number > 0 && size > 0 && page.total >= 0 &&
              number < page.total / size + (page.total % size != 0);
}

std::string_view FavouriteTypeReason(std::int64_t type) {
  switch (type) {
    case 12:
      return "an audio item, not a video";
    case 21:
      return "a collection kept in the folder; list it by its own address";
    default:
      return "not a video";
  }
}

ListPage FavouritesPayload(const SiteJson& data) {
  ListPage page;
  if (const SiteJson* info = Member(data, {"info"}); info && info->is_object()) {
    page.title = CleanText(StringMember(*info, {"title"}));
    page.total = IntegerMember(*info, {"media_count"}, -1);
  }
  // A null "medias" gives a null pointer, which ForEachElement and ElementCount treat as an empty
  // list.
  const SiteJson* medias = Member(data, {"medias"});
  ForEachElement(medias, kMostPerPage, [&](const SiteJson& media) {
    // An entry without a readable type is taken for a video.
    const std::int64_t type = IntegerMember(media, {"type"}, 2);
    const std::int64_t attr = IntegerMember(media, {"attr"}, 0);
    if (type != 2) {
      // Only the BV id is used here: "id" is known to be an aid for type 2 alone.
      page.skipped.push_back({BvidOf(media), CleanText(StringMember(media, {"title"})),
                              std::string(FavouriteTypeReason(type))});
    } else if (attr == 1 || attr == 9) {
      const std::string bvid = BvidOf(media);
      page.skipped.push_back({bvid.empty() ? IdMember(media, {"id"}) : bvid,
                              CleanText(StringMember(media, {"title"})),
                              std::string(kRemovedReason)});
    } else {
      // "page" is the part count in this list. No cid name is given, so the cid stays empty.
      ReadVideoEntry(media, {"id", "pubtime", "ctime", "page", ""}, page);
    }
  });
  // Accepts true or a non-zero number. An empty page ends the list even if the flag is set, so a
  // caller following "more" cannot loop on empty pages.
  const SiteJson* more = Member(data, {"has_more"});
  page.more = more && ElementCount(medias) > 0 &&
              (more->is_boolean() ? more->get<bool>() : IntegerOf(more) != 0);
  return page;
}

}  // namespace

Result<ListPage> ReadFavouritesPage(std::string_view body) {
  return WithPayload(
      body, [](const SiteJson& data) -> Result<ListPage> { return FavouritesPayload(data); });
}

Result<std::string> ReadDefaultFolderId(std::string_view body) {
  // Does not use WithPayload, since an answer without data must end as NotFound here and not as a
  // Site failure.
  Result<SiteAnswer> answer = SiteAnswer::Read(body);
  if (!answer) return Fail(std::move(answer).error());
  if (Result<void> refused = answer->Refusal(); !refused) return Fail(std::move(refused).error());
  const SiteJson* data = answer->Payload();
  std::string found;
  if (data)
    ForEachElement(Member(*data, {"list"}), kMostPerPage, [&](const SiteJson& folder) {
      // Attr 0 or 1 passes, 2 or 3 does not, and a missing attr counts as 0. The first passing
      // folder with a readable id wins; later ones are ignored.
      if (found.empty() && (IntegerMember(folder, {"attr"}, 0) & 2) == 0)
        found = IdMember(folder, {"id"});
    });
  if (found.empty())
    return Fail(FailureKind::NotFound, "the owner's folders are hidden or there are none");
  return found;
}

Result<ListPage> ReadUploadsPage(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<ListPage> {
    // Checked before the list is read, so that a held-back answer is not mistaken for an uploader
    // without videos.
    const SiteJson* risk = Member(data, {"is_risk"});
    if (risk && risk->is_boolean() && risk->get<bool>())
      return Fail(FailureKind::RiskControl, "the site's risk control held the list back");
    ListPage page;
    const SiteJson* list = Member(data, {"list"});
    // Without "list" or "vlist" the result is a page with no entries, not a failure.
    const SiteJson* vlist = list ? Member(*list, {"vlist"}) : nullptr;
    ForEachElement(vlist, kMostPerPage, [&](const SiteJson& video) {
      ReadVideoEntry(video, {"aid", "created", "pubdate", "", ""}, page);
    });
    ReadPaging(data, ElementCount(vlist), page);
    return page;
  });
}

Result<ListPage> ReadArchivesPage(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<ListPage> {
    ListPage page;
    const SiteJson* archives = Member(data, {"archives"});
    ForEachElement(archives, kMostPerPage, [&](const SiteJson& video) {
      ReadVideoEntry(video, {"aid", "pubdate", "ctime", "", ""}, page);
    });
    if (const SiteJson* meta = Member(data, {"meta"}); meta && meta->is_object())
      page.title = CleanText(StringMember(*meta, {"name", "title"}));
    // Leaves "more" false and the total at -1 when the answer has no paging object.
    ReadPaging(data, ElementCount(archives), page);
    return page;
  });
}

Result<ListPage> ReadSeriesMeta(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<ListPage> {
    ListPage page;
    if (const SiteJson* meta = Member(data, {"meta"}); meta && meta->is_object()) {
      page.title = CleanText(StringMember(*meta, {"name", "title"}));
      page.total = IntegerMember(*meta, {"total"}, -1);
    }
    return page;
  });
}

Result<ListPage> ReadWatchLaterPage(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<ListPage> {
    ListPage page;
    ForEachElement(Member(data, {"list"}), kMostPerPage, [&](const SiteJson& video) {
      // The part count comes from "videos" here. "more" is never set, as this list is a single
      // page.
      ReadVideoEntry(video, {"aid", "pubdate", "", "videos", "cid"}, page);
    });
    page.total = IntegerMember(data, {"count"}, -1);
    return page;
  });
}

Result<ListPage> ReadSeasonEpisodes(std::string_view body) {
  return WithPayload(body, [](const SiteJson& result) -> Result<ListPage> {
    ListPage page;
    page.title = CleanText(StringMember(result, {"title", "season_title"}));
    ForEachElement(Member(result, {"episodes"}), kMostPerPage, [&](const SiteJson& episode) {
      ListEntry entry;
      entry.epId = IdMember(episode, {"ep_id", "id"});
      entry.aid = IdMember(episode, {"aid"});
      entry.bvid = BvidOf(episode);
      entry.cid = IdMember(episode, {"cid"});
      std::string title = StringMember(episode, {"show_title"});
      // The label is built from its pieces only when "show_title" is empty: "1" and "Start" give
      // "1 Start", while a long title alone gets no leading space.
      if (title.empty()) {
        title = StringMember(episode, {"title"});
        const std::string name = StringMember(episode, {"long_title"});
        if (!name.empty()) title += (title.empty() ? "" : " ") + name;
      }
      entry.title = CleanText(std::move(title));
      entry.published = std::max<std::int64_t>(0, IntegerMember(episode, {"pub_time"}, 0));
      entry.parts = 1;
      // An episode is reached by its episode id, so one without it is skipped even when it has a
      // BV id.
      if (entry.epId.empty())
        page.skipped.push_back({entry.bvid, entry.title, "the season names no episode id"});
      else
        page.entries.push_back(std::move(entry));
    });
    // Counts the rows read here, so it cannot pass kMostPerPage.
    page.total = static_cast<std::int64_t>(page.entries.size() + page.skipped.size());
    return page;
  });
}

Result<std::optional<CollectionRef>> ReadViewCollection(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<std::optional<CollectionRef>> {
    // No collection is a normal result here, an empty optional; ReadViewCollectionEntries reports
    // the same case as NotFound.
    const SiteJson* season = Member(data, {"ugc_season"});
    if (!season || !season->is_object()) return std::optional<CollectionRef>();
    CollectionRef ref;
    ref.seasonId = IdMember(*season, {"id"});
    ref.ownerMid = IdMember(*season, {"mid"});
    // When the collection names no owner, the owner of the video stands in.
    if (ref.ownerMid.empty())
      if (const SiteJson* owner = Member(data, {"owner"}); owner && owner->is_object())
        ref.ownerMid = IdMember(*owner, {"mid"});
    ref.title = CleanText(StringMember(*season, {"title"}));
    ref.count = std::max<std::int64_t>(0, IntegerMember(*season, {"ep_count"}, 0));
    // A collection without a readable id counts as none, so a returned reference has its seasonId
    // set.
    if (ref.seasonId.empty()) return std::optional<CollectionRef>();
    return std::optional<CollectionRef>(std::move(ref));
  });
}

Result<ListPage> ReadViewCollectionEntries(std::string_view body) {
  return WithPayload(body, [](const SiteJson& data) -> Result<ListPage> {
    ListPage page;
    const SiteJson* season = Member(data, {"ugc_season"});
    if (!season || !season->is_object())
      return Fail(FailureKind::NotFound, "the video belongs to no collection");
    page.title = CleanText(StringMember(*season, {"title"}));
    std::size_t members = 0;
    ForEachElement(Member(*season, {"sections"}), kMostSections, [&](const SiteJson& section) {
      ForEachElement(
          Member(section, {"episodes"}), kMostCollectionMembers, [&](const SiteJson& episode) {
            // The return ends only this visit; the loops run on without reading more. With two
            // sections of 15000 members, the first is read whole and the second up to 5000.
            if (members++ >= kMostCollectionMembers) return;
            // A page for one episode, so that the entry can be given its time before it joins the
            // result.
            ListPage one;
            ReadVideoEntry(episode, {"aid", "", "", "", "cid"}, one);
            const SiteJson* arc = Member(episode, {"arc"});
            // The time sits in the nested "arc" object, out of reach of the names in EntryFields;
            // without "arc" it stays 0. The loop runs once for a kept episode and not at all for a
            // skipped one.
            for (ListEntry& entry : one.entries) {
              if (arc && arc->is_object())
                entry.published = std::max<std::int64_t>(0, IntegerMember(*arc, {"pubdate"}, 0));
              page.entries.push_back(std::move(entry));
            }
            for (SkippedEntry& skipped : one.skipped) page.skipped.push_back(std::move(skipped));
          });
    });
    page.total = static_cast<std::int64_t>(page.entries.size() + page.skipped.size());
    return page;
  });
}

}  // namespace bv
