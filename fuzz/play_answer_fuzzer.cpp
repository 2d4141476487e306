// The play answer readers over any answer text: the strict one of the job and the
// APIs, and the lookup's reading of a page's play information, which must list
// exactly what a JsonDocument reading of the same text lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "json/json_document.h"
#include "site/play_answer.h"

using namespace bv;

namespace {

bool IsHttp(std::string_view address) {
  std::string head(address.substr(0, 8));
  for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return head.starts_with("http://") || head.starts_with("https://");
}

void CheckStream(const DashStream& stream) {
  for (const std::string& address : stream.addresses) FUZZ_CHECK(IsHttp(address));
  FUZZ_CHECK(stream.initialization.empty() || IsByteRangeText(stream.initialization));
  FUZZ_CHECK(stream.indexRange.empty() || IsByteRangeText(stream.indexRange));
}

void CheckAnswer(const PlayAnswer& play) {
  FUZZ_CHECK(play.qualities.size() <= 64);
  FUZZ_CHECK(play.describedCount <= play.qualities.size());
  for (const DashStream& stream : play.video) CheckStream(stream);
  for (const DashStream& stream : play.audio) CheckStream(stream);
  for (const DashStream& stream : play.dolby) CheckStream(stream);
  if (play.flac) CheckStream(*play.flac);
  for (std::size_t i = 1; i < play.segments.size(); ++i)
    FUZZ_CHECK(play.segments[i - 1].order <= play.segments[i].order);
  for (const FileSegment& segment : play.segments) {
    FUZZ_CHECK(segment.size >= 0 && segment.lengthMs >= 0);
    for (const std::string& address : segment.addresses) FUZZ_CHECK(IsHttp(address));
  }
  for (std::size_t i = 0; i < play.qualities.size(); ++i) {
    const QualityEntry& quality = play.qualities[i];
    FUZZ_CHECK(!fuzz::HasNul(quality.description));
    const Text number = play.QualityNumber(static_cast<int>(i));
    FUZZ_CHECK(number == (quality.number > 0 ? std::to_string(quality.number) : Text()));
    bool listed = play.IsSingleFile();
    for (const DashStream& stream : play.video) listed = listed || stream.id == quality.number;
    FUZZ_CHECK(quality.hasStream == listed);
    if (quality.hasStream) FUZZ_CHECK(quality.need == QualityNeed::Nothing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsView(data, size);
  const Result<PlayAnswer> strict = ReadPlayAnswer(input);
  if (strict)
    CheckAnswer(*strict);
  else
    FUZZ_CHECK(!strict.error().message.empty());

  // The input as a system text, the way the lookup holds a page's state texts.
  const PlayAnswer lenient = ReadPlayInformationText(input);
  CheckAnswer(lenient);
  JsonDocument page;
  page.Parse(input);
  const int listed = page.ArrayCount("data.accept_description", 64);
  FUZZ_CHECK(lenient.describedCount == static_cast<std::size_t>(listed));
  for (int i = 0; i < listed; ++i) {
    const std::string path = "data.accept_description[" + std::to_string(i) + "]";
    const JsonType type = page.TypeOf(path);
    // Objects and arrays are texts of their own kind in either reading; only
    // values are compared.
    if (type == JsonType::Object || type == JsonType::Array) continue;
    FUZZ_CHECK(lenient.qualities[static_cast<std::size_t>(i)].description == page.GetText(path));
  }
  return 0;
}
