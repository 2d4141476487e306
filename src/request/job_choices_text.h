#pragma once
// JobChoices as one line of text, for a download list that keeps each item's
// choices until its job runs (days later, in another process).
//
// "key=value" pairs separated by ';', values percent-encoded. Reading is lenient:
// an unknown key (written by a newer bvsave) or a value that does not read is left
// at its default, so a list never becomes unreadable because of one option.

#include <string>
#include <string_view>

#include "request/job_request.h"

namespace bv {

std::string JobChoicesToText(const JobChoices& choices);
JobChoices JobChoicesFromText(std::string_view text);

}  // namespace bv
