#include "lookup/list_input.h"

#include <vector>

#include "lookup/item_input.h"

namespace bv {
namespace {

// Ids of the site fit 64 bits; longer digit strings are no id.
constexpr std::size_t kMostIdDigits = 20;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text is UTF-8 here, not a system text: bytes are lowered one by one.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > kMostIdDigits) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsBvid(std::string_view text) {
  if (text.size() < 3 || text.size() > 24 || !text.starts_with("BV")) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The digits after a prefix written in any case ("ml123", "UID:9"); empty when the
// token is not that prefix and digits.
std::string_view DigitsAfter(std::string_view token, std::string_view prefix) {
  if (token.size() <= prefix.size() || Lower(token.substr(0, prefix.size())) != prefix) return {};
  const std::string_view digits = token.substr(prefix.size());
  return IsDigits(digits) ? digits : std::string_view();
}

struct Address {
  std::string host;  // lower case
  std::vector<std::string_view> segments;
  std::string_view query;
  std::string_view fragment;

  bool SegmentIs(std::size_t i, std::string_view name) const {
    return i < segments.size() && Lower(segments[i]) == name;
  }
  // The value of the query key (the first one), undecoded; empty when absent.
  std::string_view Param(std::string_view key) const {
    std::size_t start = 0;
    while (start <= query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string_view::npos) end = query.size();
      const std::string_view pair = query.substr(start, end - start);
      if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
        return pair.substr(key.size() + 1);
      start = end + 1;
    }
    return {};
  }
};

std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// The address in the text: from its scheme, else from a bare host of the site; up
// to white space or the first byte beyond ASCII (share texts run on in Chinese).
std::optional<Address> FindAddress(std::string_view text) {
  const std::string lower = Lower(text);
  std::size_t start = lower.find("://");
  if (start != std::string::npos) {
    start += 3;
  } else {
    start = lower.find("bilibili.com/");
    if (start == std::string::npos) return std::nullopt;
    while (start > 0 && !IsSpace(text[start - 1]) &&
           static_cast<unsigned char>(text[start - 1]) < 0x80)
      --start;
  }
  std::size_t end = start;
  while (end < text.size() && !IsSpace(text[end]) && static_cast<unsigned char>(text[end]) < 0x80)
    ++end;
  std::string_view rest = text.substr(start, end - start);
  const std::size_t hostEnd = rest.find_first_of("/?#");
  Address address;
  address.host = Lower(rest.substr(0, hostEnd));
  if (!IsSiteHost(address.host)) return std::nullopt;
  rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    address.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) address.query = rest.substr(question + 1);
  address.segments = Segments(rest.substr(0, question));
  return address;
}

ListAddress Make(ListKind kind, std::string_view id, std::string_view owner = {},
                 std::string_view current = {}) {
  return {kind, std::string(id), std::string(owner),
          IsBvid(current) ? std::string(current) : std::string()};
}

// space.<site>/<mid>/…
std::optional<ListAddress> SpaceAddress(const Address& a) {
  if (a.segments.empty() || !IsDigits(a.segments[0])) return std::nullopt;
  const std::string_view mid = a.segments[0];
  if (a.segments.size() == 1 || a.SegmentIs(1, "video") || a.SegmentIs(1, "upload"))
    return Make(ListKind::Uploads, mid);
  if (a.SegmentIs(1, "favlist")) {
    const std::string_view fid = a.Param("fid");
    if (!IsDigits(fid)) return Make(ListKind::DefaultFavourites, mid);
    // A collection someone keeps among the folders is listed as that collection.
    if (a.Param("ftype") == "collect") return Make(ListKind::Collection, fid, mid);
    return Make(ListKind::Favourites, fid);
  }
  if (a.SegmentIs(1, "channel") && IsDigits(a.Param("sid"))) {
    if (a.SegmentIs(2, "collectiondetail")) return Make(ListKind::Collection, a.Param("sid"), mid);
    if (a.SegmentIs(2, "seriesdetail")) return Make(ListKind::Series, a.Param("sid"), mid);
  }
  if (a.SegmentIs(1, "lists") && a.segments.size() > 2 && IsDigits(a.segments[2]))
    return Make(a.Param("type") == "series" ? ListKind::Series : ListKind::Collection,
                a.segments[2], mid);
  return std::nullopt;
}

// www.<site>/list/…: the play-all pages.
std::optional<ListAddress> PlayAllAddress(const Address& a) {
  if (a.segments.size() < 2) return std::nullopt;
  const std::string_view token = a.segments[1];
  const std::string_view current = a.Param("bvid");
  if (const std::string_view mlid = DigitsAfter(token, "ml"); !mlid.empty())
    return Make(ListKind::Favourites, mlid, {}, current);
  if (Lower(token) == "watchlater") return Make(ListKind::WatchLater, {}, {}, current);
  if (!IsDigits(token)) return std::nullopt;
  if (IsDigits(a.Param("sid"))) return Make(ListKind::Collection, a.Param("sid"), token, current);
  return Make(ListKind::Uploads, token, {}, current);
}

// www.<site>/medialist/…
std::optional<ListAddress> MediaListAddress(const Address& a) {
  if (a.segments.size() < 3) return std::nullopt;
  const std::string_view token = a.segments[2];
  if (const std::string_view mlid = DigitsAfter(token, "ml"); !mlid.empty())
    return Make(ListKind::Favourites, mlid);
  if (!a.SegmentIs(1, "play") || !IsDigits(token)) return std::nullopt;
  const std::string_view business = a.Param("business");
  const std::string_view id = a.Param("business_id");
  if (business == "space_collection" && IsDigits(id)) return Make(ListKind::Collection, id, token);
  if (business == "space_series" && IsDigits(id)) return Make(ListKind::Series, id, token);
  return Make(ListKind::Uploads, token);
}

std::optional<ListAddress> SiteAddress(const Address& a) {
  if (a.host == "space.bilibili.com") return SpaceAddress(a);
  if (a.SegmentIs(0, "list")) return PlayAllAddress(a);
  if (a.SegmentIs(0, "medialist")) return MediaListAddress(a);
  if (a.SegmentIs(0, "watchlater")) {
    // "#/av<aid>/p<n>" is one video on the old watch-later player, not the list.
    if (a.fragment.starts_with("/av") || a.fragment.starts_with("/BV")) return std::nullopt;
    return Make(ListKind::WatchLater, {});
  }
  if (a.SegmentIs(0, "bangumi") && a.SegmentIs(1, "play") && a.segments.size() > 2)
    if (const std::string_view season = DigitsAfter(a.segments[2], "ss"); !season.empty())
      return Make(ListKind::Season, season);
  return std::nullopt;
}

}  // namespace

std::string_view ListKindName(ListKind kind) {
  switch (kind) {
    case ListKind::Favourites:
      return "favourites";
    case ListKind::DefaultFavourites:
      return "default favourites";
    case ListKind::Uploads:
      return "uploads";
    case ListKind::Collection:
      return "collection";
    case ListKind::Series:
      return "series";
    case ListKind::WatchLater:
      return "watch later";
    case ListKind::Season:
      return "season";
  }
  return "list";
}

std::optional<ListAddress> RecogniseListAddress(std::string_view typed) {
  const std::string_view text = Trim(typed);
  if (const std::optional<Address> address = FindAddress(text)) return SiteAddress(*address);
  // Typed ids: "ml<id>", "uid<mid>", "UID:<mid>", "ss<id>"; only the one token.
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  if (const std::string_view mlid = DigitsAfter(text, "ml"); !mlid.empty())
    return Make(ListKind::Favourites, mlid);
  for (const std::string_view prefix : {"uid:", "uid"})
    if (const std::string_view mid = DigitsAfter(text, prefix); !mid.empty())
      return Make(ListKind::Uploads, mid);
  if (const std::string_view season = DigitsAfter(text, "ss"); !season.empty())
    return Make(ListKind::Season, season);
  if (Lower(text) == "watchlater") return Make(ListKind::WatchLater, {});
  return std::nullopt;
}

}  // namespace bv
