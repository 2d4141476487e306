// A subtitle track's body as its host serves it, written as SRT: whatever the body,
// the SRT text reads back as exactly the cues the writer says it wrote.

#include <cstddef>
#include <cstdint>

#include "extras/subtitle_srt.h"
#include "fuzz_support.h"
#include "side_file_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const bv::Result<std::vector<bv::SubtitleCue>> cues = bv::ReadSubtitleBody(input);
  if (!cues) {
    FUZZ_CHECK(!cues.error().message.empty());
    return 0;
  }
  const bv::SrtText srt = bv::WriteSrt(*cues);
  FUZZ_CHECK(srt.written + srt.dropped == cues->size());
  bv::fuzz::CheckSrt(srt);
  return 0;
}
