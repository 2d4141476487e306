// RecogniseInput over whatever a user may paste into 编辑框1, and the reading of a
// redirect target's path. Checks that every id that leaves it can only be placed
// into an address as letters and digits, and that unrecognised text stays as typed.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/item_input.h"

using namespace bv;

namespace {

bool AllAlnum(std::string_view text, bool digitsOnly) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!digit && (digitsOnly || !letter)) return false;
  }
  return true;
}

void CheckInput(const ItemInput& input, std::string_view typed, IdKind chosen) {
  FUZZ_CHECK(input.part >= 1);
  FUZZ_CHECK(input.partGiven || input.part == 1);
  switch (input.form) {
    case InputForm::AsTyped:
      FUZZ_CHECK(input.id == typed);
      FUZZ_CHECK(input.kind == chosen);
      break;
    case InputForm::BareId:
    case InputForm::BvId:
    case InputForm::ShortLink:
      FUZZ_CHECK(AllAlnum(input.id, false));
      break;
    case InputForm::AvNumber:
    case InputForm::EpisodeId:
    case InputForm::SeasonId:
      FUZZ_CHECK(AllAlnum(input.id, true));
      break;
  }
  if (input.form == InputForm::BvId || input.form == InputForm::AvNumber)
    FUZZ_CHECK(input.kind == IdKind::Video);
  if (input.form == InputForm::EpisodeId || input.form == InputForm::SeasonId)
    FUZZ_CHECK(input.kind == IdKind::Episode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = bv::fuzz::AsView(data, size);
  for (const IdKind chosen : {IdKind::Episode, IdKind::Video}) {
    CheckInput(RecogniseInput(text, chosen), text, chosen);
    const ItemInput target = RecogniseAddressPath(text, chosen);
    FUZZ_CHECK(target.form != InputForm::ShortLink && target.form != InputForm::BareId);
    if (target.form != InputForm::AsTyped) CheckInput(target, text, chosen);
  }
  return 0;
}
