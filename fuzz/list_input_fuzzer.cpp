// RecogniseListAddress over whatever a user may paste, and the dates of --since
// and --until. Every id that leaves the reader goes into a query as it is, so it
// must be digits (or a BV id of letters and digits); each kind carries the ids its
// endpoints need; a date that is accepted reads back as the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lookup/list_input.h"
#include "lookup/list_reader.h"

using namespace bv;

namespace {

bool Digits(const std::string& text, bool mayBeEmpty) {
  if (text.empty()) return mayBeEmpty;
  if (text.size() > 20) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void CheckAddress(const ListAddress& address) {
  const bool needsId = address.kind != ListKind::WatchLater;
  FUZZ_CHECK(Digits(address.id, !needsId));
  if (!needsId) FUZZ_CHECK(address.id.empty());
  const bool needsOwner = address.kind == ListKind::Collection || address.kind == ListKind::Series;
  FUZZ_CHECK(Digits(address.ownerMid, !needsOwner));
  if (!address.currentBvid.empty()) {
    FUZZ_CHECK(address.currentBvid.starts_with("BV"));
    for (const char c : address.currentBvid)
      FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  }
  FUZZ_CHECK(!ListKindName(address.kind).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed = fuzz::AsView(data, size);
  if (const std::optional<ListAddress> address = RecogniseListAddress(typed))
    CheckAddress(*address);
  for (const bool endOfDay : {false, true}) {
    const std::optional<std::int64_t> day = ParseListDate(typed, endOfDay);
    if (!day || *day <= 0) continue;  // a time of 0 or before reads as "no date"
    FUZZ_CHECK(ListDateText(*day) == typed);
    const std::optional<std::int64_t> start = ParseListDate(typed, false);
    FUZZ_CHECK(start && *start <= *day && *day - *start < 2 * 86400);
  }
  return 0;
}
