/*
 * Turns the JSON of a play answer into a PlayAnswer. ReadPlayAnswer goes through the envelope and
 * can fail with a reason, while ReadPlayInformation takes "data" directly and falls back to an
 * empty answer; both end in ReadPayload. There the DASH streams and file segments must be read
 * before the qualities, because hasStream is worked out from them. The two Text variants convert
 * to UTF-8 and then take the same paths.
 */
#include "site/play_answer.h"

#include <algorithm>
#include <charconv>

#include "net/code_pages.h"
#include "site/site_answer.h"

namespace bv {
namespace {

// Outside lists are read up to these lengths: more than any real answer lists.
constexpr std::size_t kMaxStreams = 128;
constexpr std::size_t kMaxBackups = 8;
constexpr std::size_t kMaxSegments = 1024;
constexpr std::size_t kMaxQualities = 64;

bool IsHttpAddress(std::string_view address) {
  const auto startsWith = [&](std::string_view scheme) {
    if (address.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

// Repeats are found by exact text and dropped in favour of the earlier one, so the order of the
// calls is the order of preference. An address that fails the scheme test is skipped without an
// error.
void AddAddress(std::vector<std::string>& addresses, const SiteJson* value) {
  std::string address = StringOf(value);
  if (!IsHttpAddress(address)) return;
  if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
    addresses.push_back(std::move(address));
}

// The base address under its spellings, then both backup lists.
std::vector<std::string> AddressesOf(const SiteJson& entry,
                                     std::initializer_list<std::string_view> baseNames) {
  std::vector<std::string> addresses;
  AddAddress(addresses, Member(entry, baseNames));
  for (const std::string_view list : {"backupUrl", "backup_url"})
    ForEachElement(Member(entry, {list}), kMaxBackups,
                   [&](const SiteJson& backup) { AddAddress(addresses, &backup); });
  return addresses;
}

// A malformed range comes back empty, just like a missing one, which lets ReadStream try the other
// spelling for it.
std::string ByteRangeOf(const SiteJson* value) {
  std::string text = StringOf(value);
  return IsByteRangeText(text) ? text : std::string();
}

DashStream ReadStream(const SiteJson& entry) {
  DashStream stream;
  stream.id = static_cast<int>(IntegerMember(entry, {"id"}));
  stream.codecid = static_cast<int>(IntegerMember(entry, {"codecid"}));
  stream.codecs = StringMember(entry, {"codecs"});
  stream.bandwidth = IntegerMember(entry, {"bandwidth"});
  stream.width = static_cast<int>(IntegerMember(entry, {"width"}));
  stream.height = static_cast<int>(IntegerMember(entry, {"height"}));
  stream.frameRate = StringMember(entry, {"frameRate", "frame_rate"});
  stream.addresses = AddressesOf(entry, {"baseUrl", "base_url"});
  // The inner names differ with the outer spelling, so each pair is read together.
  if (const SiteJson* base = Member(entry, {"SegmentBase"})) {
    stream.initialization = ByteRangeOf(Member(*base, {"Initialization", "initialization"}));
    stream.indexRange = ByteRangeOf(Member(*base, {"indexRange", "index_range"}));
  }
  // This spelling only fills gaps: a valid range found under "SegmentBase" stays, and the two
  // ranges are decided separately, so one may come from each object.
  if (const SiteJson* base = Member(entry, {"segment_base"})) {
    if (stream.initialization.empty())
      stream.initialization = ByteRangeOf(Member(*base, {"initialization", "Initialization"}));
    if (stream.indexRange.empty())
      stream.indexRange = ByteRangeOf(Member(*base, {"index_range", "indexRange"}));
  }
  return stream;
}

std::vector<DashStream> ReadStreams(const SiteJson* list) {
  std::vector<DashStream> streams;
  ForEachElement(list, kMaxStreams, [&](const SiteJson& entry) {
    if (entry.is_object()) streams.push_back(ReadStream(entry));
  });
  return streams;
}

void ReadDash(const SiteJson& dash, PlayAnswer& answer) {
  answer.video = ReadStreams(Member(dash, {"video"}));
  answer.audio = ReadStreams(Member(dash, {"audio"}));
  // The type is kept even when the Dolby list turns out empty, so dolbyType alone does not prove
  // that a stream exists.
  if (const SiteJson* dolby = Member(dash, {"dolby"})) {
    answer.dolbyType = static_cast<int>(IntegerMember(*dolby, {"type"}));
    answer.dolby = ReadStreams(Member(*dolby, {"audio"}));
  }
  // "flac.audio" is one object, not a list.
  if (const SiteJson* flac = Member(dash, {"flac"}))
    if (const SiteJson* audio = Member(*flac, {"audio"}); audio && audio->is_object())
      answer.flac = ReadStream(*audio);
}

void ReadSegments(const SiteJson* durl, PlayAnswer& answer) {
  ForEachElement(durl, kMaxSegments, [&](const SiteJson& entry) {
    if (!entry.is_object()) return;
    FileSegment segment;
    segment.order = static_cast<int>(IntegerMember(entry, {"order"}));
    // A negative size or length becomes 0, the same value as one that was not given.
    segment.size = std::max<std::int64_t>(0, IntegerMember(entry, {"size"}));
    segment.lengthMs = std::max<std::int64_t>(0, IntegerMember(entry, {"length"}));
    segment.addresses = AddressesOf(entry, {"url"});
    answer.segments.push_back(std::move(segment));
  });
  // The pieces play in the order they name; the list need not be in it.
  std::stable_sort(answer.segments.begin(), answer.segments.end(),
                   [](const FileSegment& a, const FileSegment& b) { return a.order < b.order; });
}

// Within one format membership outranks login. The scan does not stop at a match: if the number is
// listed twice, a later entry with a flag set replaces the earlier result, and one without flags
// leaves it alone.
QualityNeed NeedOf(const SiteJson& payload, int number) {
  QualityNeed need = QualityNeed::Nothing;
  ForEachElement(Member(payload, {"support_formats"}), kMaxQualities, [&](const SiteJson& format) {
    if (IntegerMember(format, {"quality"}) != number) return;
    const auto flag = [&](std::string_view name) {
      const SiteJson* value = Member(format, {name});
      // A flag may be written as JSON true or as the number 1; both count as set.
      return value && ((value->is_boolean() && value->get<bool>()) || IntegerOf(value) == 1);
    };
    if (flag("need_vip"))
      need = QualityNeed::Membership;
    else if (flag("need_login"))
      need = QualityNeed::Login;
  });
  return need;
}

void ReadQualities(const SiteJson& payload, PlayAnswer& answer) {
  const SiteJson* numbers = Member(payload, {"accept_quality"});
  const SiteJson* descriptions = Member(payload, {"accept_description"});
  // The longer list decides, up to kMaxQualities. With 5 numbers and 3 descriptions there are 5
  // entries, the last two without a description, and describedCount is 3. A member that is missing
  // or no array counts as length 0.
  const std::size_t count = std::min(
      kMaxQualities, std::max(numbers && numbers->is_array() ? numbers->size() : 0,
                              descriptions && descriptions->is_array() ? descriptions->size() : 0));
  for (std::size_t i = 0; i < count; ++i) {
    QualityEntry entry;
    // The clamp runs on the 64-bit value before the cast, so an outsized number ends at 100000
    // instead of wrapping in int. A negative one ends at 0, which stands for no number.
    if (numbers && numbers->is_array() && i < numbers->size())
      entry.number = static_cast<int>(std::clamp<std::int64_t>(IntegerOf(&(*numbers)[i]), 0, 100000));
    if (descriptions && descriptions->is_array() && i < descriptions->size())
      entry.description = Utf8ToAnsi(DisplayTextOf(&(*descriptions)[i]));
    entry.hasStream =
        answer.IsSingleFile() ||
        std::any_of(answer.video.begin(), answer.video.end(),
                    [&](const DashStream& stream) { return stream.id == entry.number; });
    // The need is looked up only for a quality without a stream; one that can be had needs
    // nothing, whatever its format entry says.
    entry.need = entry.hasStream ? QualityNeed::Nothing : NeedOf(payload, entry.number);
    answer.qualities.push_back(std::move(entry));
  }
  answer.describedCount =
      std::min(kMaxQualities, descriptions && descriptions->is_array() ? descriptions->size() : 0);
}

PlayAnswer ReadPayload(const SiteJson& payload) {
  PlayAnswer play;
  play.quality = static_cast<int>(IntegerMember(payload, {"quality"}));
  play.timeLengthMs = IntegerMember(payload, {"timelength"});
  if (const SiteJson* dash = Member(payload, {"dash"}); dash && dash->is_object())
    ReadDash(*dash, play);
  ReadSegments(Member(payload, {"durl"}), play);
  ReadQualities(payload, play);
  return play;
}

}  // namespace

Text PlayAnswer::QualityNumber(int index) const {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  if (index < 0 || static_cast<std::size_t>(index) >= qualities.size()) return {};
  const int number = qualities[static_cast<std::size_t>(index)].number;
  return number > 0 ? std::to_string(number) : Text();
}

// "0-99" passes. "-5" and "5-" fail on the position of the dash, "9-3" on the order, and a number
// too large for 64 bits on the error code.
bool IsByteRangeText(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size()) return false;
  std::uint64_t first = 0, last = 0;
  const char* begin = text.data();
  const auto a = std::from_chars(begin, begin + dash, first);
  const auto b = std::from_chars(begin + dash + 1, begin + text.size(), last);
  // Both parses must stop exactly at their end, or trailing characters would slip through: in
  // "1-2-3" the second parse stops at the second dash and the text is refused.
  return a.ec == std::errc() && a.ptr == begin + dash && b.ec == std::errc() &&
         b.ptr == begin + text.size() && first <= last;
}

Result<PlayAnswer> ReadPlayAnswer(std::string_view utf8Body) {
  Result<SiteAnswer> answer = SiteAnswer::Read(utf8Body);
  if (!answer) return Fail(std::move(answer).error());
  // The refusal is tested before the payload, so an error answer without one reports the site's
  // reason and not the general message below.
  if (Result<void> refused = answer->Refusal(); !refused) return Fail(std::move(refused).error());
  const SiteJson* payload = answer->Payload();
  if (!payload) return Fail(FailureKind::Site, "the answer carries no play information");
  return ReadPayload(*payload);
}

Result<PlayAnswer> ReadPlayAnswerText(std::string_view systemText) {
  return ReadPlayAnswer(AnsiToUtf8(systemText));
}

PlayAnswer ReadPlayInformation(std::string_view utf8Text) {
  const Result<SiteJson> parsed = ParseSiteJson(utf8Text);
  if (!parsed) return {};
  const SiteJson* payload = Member(*parsed, {"data"});
  return payload && payload->is_object() ? ReadPayload(*payload) : PlayAnswer{};
}

PlayAnswer ReadPlayInformationText(std::string_view systemText) {
  return ReadPlayInformation(AnsiToUtf8(systemText));
}

}  // namespace bv
