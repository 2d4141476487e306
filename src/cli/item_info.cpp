#include "cli/item_info.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

#include "cli/terminal_text.h"
#include "net/code_pages.h"
#include "net/text.h"

namespace bv::cli {
namespace {

// The video codec families each quality number comes in, from the DASH entries.
std::map<int, std::vector<std::string>> CodecsByQuality(const PlayAnswer& play) {
  std::map<int, std::vector<std::string>> codecs;
  for (const DashStream& stream : play.video) {
    const std::string& codec = stream.codecs;
    const std::string family = codec.starts_with("hev") || codec.starts_with("hvc") ? "hevc"
                               : codec.starts_with("avc")                           ? "avc"
                               : codec.starts_with("av01")                          ? "av1"
                                                                                    : codec;
    auto& list = codecs[stream.id];
    if (std::find(list.begin(), list.end(), family) == list.end()) list.push_back(family);
  }
  // In the order a download takes them.
  const auto rank = [](const std::string& family) {
    return family == "hevc" ? 0 : family == "avc" ? 1 : 2;
  };
  for (auto& [id, list] : codecs)
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return codecs;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const std::string& part : parts)
    joined += (joined.empty() ? "" : std::string(separator)) + part;
  return joined;
}

// What the answer says a quality without a stream needs; empty when it does not say.
std::string NeedName(const FoundItem& result, std::size_t index) {
  const QualityNeed need = index < result.play.qualities.size() ? result.play.qualities[index].need
                                                                : QualityNeed::Nothing;
  switch (need) {
    case QualityNeed::Login:
      return "login";
    case QualityNeed::Membership:
      return "membership";
    default:
      return {};
  }
}

// An id as a JSON number, exact (the text holds every digit); as a string where it
// outgrows 64 bits. Left out when the item has none.
void PutId(nlohmann::ordered_json& json, const char* name, const SiteId& id) {
  if (id.Empty()) return;
  if (const std::optional<std::int64_t> number = id.Number())
    json[name] = *number;
  else
    json[name] = id.Text();
}

void PutIds(nlohmann::ordered_json& json, const FoundItem& result) {
  const ItemReference& reference = result.reference;
  json["bvid"] = SiteText(result.bvid);
  if (reference.bvidOrigin != BvidOrigin::Answer && !reference.note.empty())
    json["bvid_note"] = reference.note;
  PutId(json, "aid", reference.aid);
  PutId(json, "cid", reference.cid.Empty() ? SiteId(result.cid) : reference.cid);
  if (result.kind == IdKind::Episode) {
    PutId(json, "ep_id", reference.epId);
    PutId(json, "season_id", reference.seasonId);
  }
}

// "超清 4K (needs membership)".
std::string DescribeWithoutStream(const nlohmann::ordered_json& quality) {
  std::string text = quality["description"].get<std::string>();
  if (quality.contains("needs")) text += " (needs " + quality["needs"].get<std::string>() + ")";
  return text;
}

// The entries of the quality list that `wanted` names: its number, or a text that
// its description contains (case aside); all of them when nothing is wanted.
std::vector<std::size_t> QualitiesNamed(const FoundItem& result,
                                        const std::optional<std::string>& wanted) {
  std::vector<std::size_t> named;
  if (!wanted) {
    for (std::size_t i = 0; i < result.qualities.size(); ++i) named.push_back(i);
    return named;
  }
  for (std::size_t i = 0; i < result.qualityNumbers.size(); ++i)
    if (std::to_string(result.qualityNumbers[i]) == *wanted) named.push_back(i);
  if (!named.empty()) return named;
  const Text wantedText = ToLowerAscii(Utf8ToAnsi(*wanted));
  for (std::size_t i = 0; i < result.qualities.size(); ++i)
    if (ContainsText(ToLowerAscii(result.qualities[i]), wantedText)) named.push_back(i);
  return named;
}

// The sound the answer offers: the AAC kinds (30280 …) with their codecs, Dolby
// (its type: 1 Dolby audio, 2 Atmos) and the lossless stream, where present.
nlohmann::ordered_json AudioKinds(const PlayAnswer& play) {
  nlohmann::ordered_json aac = nlohmann::ordered_json::array();
  for (const DashStream& stream : play.audio)
    aac.push_back({{"id", stream.id}, {"codecs", stream.codecs}});
  nlohmann::ordered_json kinds{{"aac", std::move(aac)}};
  if (!play.dolby.empty())
    kinds["dolby"] = {{"type", play.dolbyType}, {"codecs", play.dolby.front().codecs}};
  if (play.flac) kinds["flac"] = {{"codecs", play.flac->codecs}};
  return kinds;
}

}  // namespace

nlohmann::ordered_json InfoJson(const std::string& input, const ItemLookup& lookup) {
  nlohmann::ordered_json json;
  json["input"] = input;
  json["kind"] = lookup.kind == IdKind::Video ? "video" : "episode";
  if (!lookup.item) {
    json["error"] = SiteText(lookup.item.error().message);
    if (!lookup.transferCause.empty()) {
      // libcurl's words may quote a host name of any bytes; JSON takes only UTF-8.
      std::string cause = lookup.transferCause;
      for (char& c : cause)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) c = '?';
      json["cause"] = std::move(cause);
    }
    return json;
  }
  const FoundItem& result = *lookup.item;
  PutIds(json, result);
  json["title"] = SiteText(result.title);
  json["description"] = SiteText(result.description, LineBreaks::Keep);
  if (result.kind == IdKind::Episode) json["episode"] = SiteText(result.episodeLine);
  json["forced"] = result.path == LookupPath::Forced;
  const auto codecs = CodecsByQuality(result.play);
  // What can be saved; the others the site names (4K, HDR for an account without
  // membership) under a member of their own.
  json["qualities"] = nlohmann::ordered_json::array();
  nlohmann::ordered_json withoutStream = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < result.qualities.size(); ++i) {
    const int number = i < result.qualityNumbers.size() ? result.qualityNumbers[i] : 0;
    if (!result.HasStream(i)) {
      nlohmann::ordered_json entry{{"number", number},
                                   {"description", SiteText(result.qualities[i])}};
      if (const std::string need = NeedName(result, i); !need.empty()) entry["needs"] = need;
      withoutStream.push_back(std::move(entry));
      continue;
    }
    const auto found = codecs.find(number);
    json["qualities"].push_back(
        {{"number", number},
         {"description", SiteText(result.qualities[i])},
         {"codecs", found == codecs.end() ? std::vector<std::string>{} : found->second}});
  }
  json["qualities_without_stream"] = std::move(withoutStream);
  json["audio"] = AudioKinds(result.play);
  // null, not 0, where the answer has no count: nobody counted, which is not the
  // same as nobody commenting.
  const std::optional<std::int64_t>& danmaku = result.reference.danmakuCount;
  json["danmaku_count"] = danmaku ? nlohmann::ordered_json(*danmaku) : nullptr;
  return json;
}

void PutSubtitles(nlohmann::ordered_json& json, const Result<PlayerExtras>& player) {
  nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
  if (!player) {
    json["subtitles"] = std::move(tracks);
    json["subtitles_note"] = "the subtitle list could not be read: " + player.error().message;
    return;
  }
  // The body addresses are left out: they carry a key that expires within hours, so
  // a list kept for later would hand out dead links.
  for (const SubtitleTrack& track : player->tracks) {
    nlohmann::ordered_json entry;
    PutId(entry, "id", SiteId(track.id));
    entry["lan"] = track.language;
    entry["lan_doc"] = track.languageName;
    entry["ai"] = track.origin == SubtitleOrigin::Ai;
    tracks.push_back(std::move(entry));
  }
  const bool empty = tracks.empty();
  json["subtitles"] = std::move(tracks);
  if (empty && player->needLoginForSubtitles)
    json["subtitles_note"] = "the site lists subtitles only with a login";
}

void PrintInfo(std::ostream& out, const nlohmann::ordered_json& json) {
  out << json["input"].get<std::string>() << '\n';
  if (json.contains("error")) {
    out << "  error: " << json["error"].get<std::string>() << '\n';
    if (json.contains("cause")) out << "  cause: " << json["cause"].get<std::string>() << '\n';
    return;
  }
  out << "  title: " << json["title"].get<std::string>() << '\n';
  if (json.contains("episode")) out << "  episode: " << json["episode"].get<std::string>() << '\n';
  std::vector<std::string> ids;
  for (const char* name : {"aid", "cid", "ep_id", "season_id"})
    if (json.contains(name)) ids.push_back(std::string(name) + " " + json[name].dump());
  out << "  bvid: " << json["bvid"].get<std::string>();
  if (!ids.empty()) out << " (" << Join(ids, ", ") << ")";
  out << '\n';
  if (json.contains("bvid_note")) out << "  note: " << json["bvid_note"].get<std::string>() << '\n';
  out << "  qualities:\n";
  for (const auto& quality : json["qualities"]) {
    out << "    " << quality["number"].get<int>() << "  "
        << quality["description"].get<std::string>();
    const auto codecs = quality["codecs"].get<std::vector<std::string>>();
    if (!codecs.empty()) out << "  (" << Join(codecs, ", ") << ")";
    out << '\n';
  }
  std::vector<std::string> others;
  for (const auto& quality : json["qualities_without_stream"])
    others.push_back(DescribeWithoutStream(quality));
  if (!others.empty()) out << "  without a stream here: " << Join(others, ", ") << '\n';
}

std::optional<int> QualityIndex(const FoundItem& result, const std::optional<std::string>& wanted,
                                std::string& reason) {
  const std::vector<std::size_t> named = QualitiesNamed(result, wanted);
  for (const std::size_t i : named)
    if (result.HasStream(i)) return static_cast<int>(i);
  if (!named.empty() && !result.FirstQualityWithStream()) return static_cast<int>(named.front());
  std::vector<std::string> offered;
  for (std::size_t i = 0; i < result.qualities.size(); ++i)
    if (result.HasStream(i)) offered.push_back(SiteText(result.qualities[i]));
  reason = "quality not offered (offered: " + Join(offered, ", ") + ")";
  if (!named.empty()) {
    const std::string need = NeedName(result, named.front());
    reason = "quality " + SiteText(result.qualities[named.front()]) + " has no stream here" +
             (need.empty() ? "" : " (needs " + need + ")") + "; " + reason;
  }
  return std::nullopt;
}

}  // namespace bv::cli
