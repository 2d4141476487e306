// The signed player answer: subtitle tracks and chapters. Whatever it holds, a
// chosen track has a web address and a file suffix that cannot make a path, and the
// chapters give a metadata file whose chapters are in order and not empty.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "extras/media_metadata.h"
#include "extras/subtitle_tracks.h"
#include "fuzz_support.h"

namespace {

using namespace bv;

void CheckChoice(const std::vector<SubtitleTrack>& tracks, const SubtitleChoice& choice) {
  const std::vector<SubtitleFile> files = ChooseSubtitleFiles(tracks, choice);
  std::set<std::string> suffixes;
  bool sawAi = false;
  for (const SubtitleFile& file : files) {
    FUZZ_CHECK(file.track.address.starts_with("https://"));
    FUZZ_CHECK(!file.suffix.empty() && file.suffix.size() <= 40);
    for (const char c : file.suffix)
      FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_');
    std::string lower = file.suffix;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    FUZZ_CHECK(suffixes.insert(lower).second);
    if (file.track.origin == SubtitleOrigin::Ai) {
      FUZZ_CHECK(choice.includeAi);
      sawAi = true;
    } else {
      FUZZ_CHECK(!sawAi);  // human tracks first
    }
  }
}

// START/END of every chapter block, in order, each END after its START.
void CheckMetadata(const std::vector<Chapter>& chapters, std::int64_t durationMs) {
  const std::string file = WriteFfmetadata({}, chapters, durationMs);
  FUZZ_CHECK(file.starts_with(";FFMETADATA1\n"));
  FUZZ_CHECK(fuzz::IsValidUtf8(file));
  std::size_t blocks = 0;
  long long lastStart = -1;
  for (std::size_t at = file.find("\n[CHAPTER]\n"); at != std::string::npos;
       at = file.find("\n[CHAPTER]\n", at + 1)) {
    ++blocks;
    long long start = 0, end = 0;
    FUZZ_CHECK(std::sscanf(file.c_str() + at, "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=%lld\nEND=%lld",
                           &start, &end) == 2);
    FUZZ_CHECK(start >= 0 && end > start && start >= lastStart);
    if (durationMs > 0) FUZZ_CHECK(end <= durationMs);
    lastStart = start;
  }
  FUZZ_CHECK(blocks <= chapters.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const Result<PlayerExtras> extras = ReadPlayerAnswer(input);
  if (!extras) {
    FUZZ_CHECK(!extras.error().message.empty());
    return 0;
  }
  for (const SubtitleTrack& track : extras->tracks) {
    FUZZ_CHECK(track.address.empty() || track.address.starts_with("https://"));
    FUZZ_CHECK(fuzz::IsValidUtf8(track.language) && fuzz::IsValidUtf8(track.languageName));
  }
  CheckChoice(extras->tracks, {});
  CheckChoice(extras->tracks, {true, {}});
  CheckChoice(extras->tracks, {true, {"zh", "EN-us"}});
  const std::int64_t duration = size == 0 ? 0 : data[0] * 1000;
  CheckMetadata(extras->chapters, duration);
  CheckMetadata(extras->chapters, 0);
  return 0;
}
