#pragma once
// Reading the site's JSON answers as raw UTF-8 (never through the code-page layer):
// the envelope, and lenient accessors for fields whose type varies between answers.
// Used only inside this module; the public readers hand out plain records.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace bv {

using AnswerJson = nlohmann::ordered_json;

// The body as JSON. A body that is not JSON fails: an HTML page (a captcha or the
// 412 page, both start with '<') as risk control, anything else as a site failure.
Result<AnswerJson> ParseAnswer(std::string_view body);

// The failure an answer with a non-zero `code` stands for, with the site's own
// message and code in it (the kind from the code: login, risk control, region, …).
Failure RefusalOf(const AnswerJson& answer);

// The object under `payloadKey` ("data" for x/ answers) of a successful answer:
// code 0 and an object there. A refusal, a null or missing payload and a body that
// is not JSON each fail with their reason.
Result<AnswerJson> AnswerPayload(std::string_view body, const char* payloadKey = "data");

// The member, or null when the value is not an object or lacks it.
const AnswerJson* Member(const AnswerJson& object, const char* name);

// A string member's text; empty for anything else.
std::string TextMember(const AnswerJson& object, const char* name);

// An integer member, also when written as a string of digits or as a whole float.
std::optional<std::int64_t> IntegerMember(const AnswerJson& object, const char* name);

// A member holding seconds (a number or a numeric string) as rounded milliseconds,
// read from its decimal form so that no binary rounding creeps in.
std::optional<std::int64_t> MillisecondsMember(const AnswerJson& object, const char* name);

// The digits of an integer member exactly as the number is (ids beyond 2^53 and up
// to 2^64 stay exact); empty when it is not an integer.
std::string IntegerText(const AnswerJson& object, const char* name);

// The member as a boolean: true, or a non-zero number.
bool FlagMember(const AnswerJson& object, const char* name);

}  // namespace bv
