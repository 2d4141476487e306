// JobChoicesFromText over whatever a download list's database may hold (a row
// written by another version, or damaged). Whatever it reads must write out as one
// line that reads back as the very same choices, and a folder it accepts is one a
// job can use as it is.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "fuzz_support.h"
#include "request/job_choices_text.h"

using namespace bv;

namespace {

bool SameChoices(const JobChoices& a, const JobChoices& b) {
  return a.connections == b.connections && a.codecOrder == b.codecOrder &&
         a.downloadFolder == b.downloadFolder && a.overwrite == b.overwrite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const JobChoices read = JobChoicesFromText(fuzz::AsView(data, size));
  if (read.connections) FUZZ_CHECK(*read.connections == ClampConnections(*read.connections));
  FUZZ_CHECK(read.downloadFolder.empty() || read.downloadFolder.front() == '/');
  FUZZ_CHECK(!fuzz::HasNul(read.downloadFolder));

  const std::string text = JobChoicesToText(read);
  // One field of the store: no line break, no zero byte, nothing but the pairs.
  FUZZ_CHECK(text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  FUZZ_CHECK(SameChoices(JobChoicesFromText(text), read));
  FUZZ_CHECK(JobChoicesToText(JobChoicesFromText(text)) == text);
  return 0;
}
