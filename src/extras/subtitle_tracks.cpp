/*
 * Reads subtitle tracks and chapters from a player answer, then chooses which tracks to save and
 * names their file suffixes. A missing or malformed list gives an empty result; reading fails only
 * when the answer's payload cannot be had. Tracks without a usable address stay in the result, so
 * a caller can still see them, but they are skipped when files are chosen.
 */
#include "extras/subtitle_tracks.h"

#include <algorithm>
#include <set>

#include "extras/answer_json.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

constexpr std::size_t kMaxSuffixLength = 32;

// Subtitle addresses come protocol-relative ("//aisubtitle.hdslb.com/…") or, in old
// answers, as http:; the subtitle hosts serve https, which keeps the key private.
std::string AbsoluteAddress(std::string address) {
  // An address in another form gives an empty string, which ChooseSubtitleFiles takes as nothing
  // to fetch.
  address = std::string(TrimSpace(address));
  if (address.starts_with("//")) return "https:" + address;
  if (address.starts_with("http://")) return "https://" + address.substr(7);
  if (address.starts_with("https://")) return address;
  return {};
}

// Either sign is enough: type 1 marks "zh" as Ai, and "ai-zh" is Ai without a type. Everything
// else counts as Human.
SubtitleOrigin OriginOf(const AnswerJson& entry, const std::string& language) {
  const std::optional<std::int64_t> type = IntegerMember(entry, "type");
  if ((type && *type == 1) || language.starts_with("ai-")) return SubtitleOrigin::Ai;
  return SubtitleOrigin::Human;
}

std::vector<SubtitleTrack> ReadTracks(const AnswerJson& data) {
  std::vector<SubtitleTrack> tracks;
  const AnswerJson* subtitle = Member(data, "subtitle");
  const AnswerJson* list = subtitle != nullptr ? Member(*subtitle, "subtitles") : nullptr;
  if (list == nullptr || !list->is_array()) return tracks;
  for (const AnswerJson& entry : *list) {
    if (!entry.is_object()) continue;
    SubtitleTrack track;
    // The text id is preferred; the numeric one is read only when that is empty.
    track.id = TextMember(entry, "id_str");
    if (track.id.empty()) track.id = IntegerText(entry, "id");
    track.language = CleanText(TextMember(entry, "lan"));
    track.languageName = CleanText(TextMember(entry, "lan_doc"));
    track.origin = OriginOf(entry, track.language);
    track.address = AbsoluteAddress(TextMember(entry, "subtitle_url"));
    tracks.push_back(std::move(track));
  }
  return tracks;
}

std::vector<Chapter> ReadChapters(const AnswerJson& data) {
  std::vector<Chapter> chapters;
  const AnswerJson* points = Member(data, "view_points");
  if (points == nullptr || !points->is_array()) return chapters;
  for (const AnswerJson& point : *points) {
    const std::optional<std::int64_t> from = MillisecondsMember(point, "from");
    // A missing end becomes the start. WriteFfmetadata takes ends from the next chapter or the
    // duration, so this matters only for the last chapter when the duration is unknown.
    const std::optional<std::int64_t> to = MillisecondsMember(point, "to");
    if (!from) continue;
    chapters.push_back({*from, to.value_or(*from), CleanText(TextMember(point, "content"))});
  }
  return chapters;
}

// Changes ASCII letters only, so UTF-8 bytes pass through untouched and the locale plays no part.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// "zh" is wanted for "zh-Hans" and for "ai-zh"; "zh-hans" for "zh-Hans" only.
bool LanguageWanted(const SubtitleTrack& track, const std::vector<std::string>& wanted) {
  // An empty list wants every language, while a list of blank items wants none, as each blank is
  // refused below.
  if (wanted.empty()) return true;
  const std::string language = Lowercase(track.language);
  const std::string bare = language.starts_with("ai-") ? language.substr(3) : language;
  return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& item) {
    const std::string w = Lowercase(TrimSpace(item));
    if (w.empty()) return false;
    if (w == language || w == bare) return true;
    // The '-' must follow directly, so "en" matches "en-US" but not "eng". The size check keeps
    // the index in range.
    return bare.starts_with(w) && bare.size() > w.size() && bare[w.size()] == '-';
  });
}

}  // namespace

Result<PlayerExtras> ReadPlayerAnswer(std::string_view body) {
  Result<AnswerJson> data = AnswerPayload(body);
  if (!data) return Fail(std::move(data).error());
  PlayerExtras extras;
  extras.tracks = ReadTracks(*data);
  extras.needLoginForSubtitles = FlagMember(*data, "need_login_subtitle");
  extras.chapters = ReadChapters(*data);
  return extras;
}

// Human tracks go first and so get the plain suffixes. Both passes share the set of taken names:
// after a Human "zh", an Ai track with language "zh" becomes "zh-2".
std::vector<SubtitleFile> ChooseSubtitleFiles(const std::vector<SubtitleTrack>& tracks,
                                              const SubtitleChoice& choice) {
  std::vector<SubtitleFile> files;
  std::set<std::string> taken;
  const auto add = [&](SubtitleOrigin origin) {
    for (const SubtitleTrack& track : tracks) {
      if (track.origin != origin || track.address.empty()) continue;
      if (!LanguageWanted(track, choice.languages)) continue;
      const std::string base = SafeFileSuffix(track.language);
      std::string suffix = base;
      // Names are compared in lower case, so "zh-Hans" and "zh-hans" do not collide on file
      // systems that ignore case; the second becomes "zh-hans-2". Each try starts from base again,
      // giving "-3" after "-2" and not "-2-3".
      for (int n = 2; !taken.insert(Lowercase(suffix)).second; ++n)
        suffix = base + "-" + std::to_string(n);
      files.push_back({track, suffix});
    }
  };
  add(SubtitleOrigin::Human);
  if (choice.includeAi) add(SubtitleOrigin::Ai);
  return files;
}

// Works on bytes, not characters: a two-byte UTF-8 letter becomes "__", and a cut inside a letter
// leaves no broken text. Dots and slashes become '_' too, so the suffix cannot add a path or an
// extension. The result is never empty, as "und" stands in.
std::string SafeFileSuffix(std::string_view text) {
  std::string suffix;
  for (const char c : text.substr(0, kMaxSuffixLength)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    suffix += safe ? c : '_';
  }
  return suffix.empty() ? "und" : suffix;
}

}  // namespace bv
