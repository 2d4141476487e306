/*
 * Unpacks the JSON envelope of an answer and sorts refusals into failure kinds. AnswerPayload
 * drives it: ParseAnswer turns the body into JSON, CodeOf reads the code, and then either
 * RefusalOf builds the failure or the payload object is handed out. The field readers all go
 * through Member and report a missing or mistyped field as empty or false instead of throwing.
 * Nothing is kept between calls.
 */
#include "extras/answer_json.h"

#include <charconv>
#include <cmath>

#include "extras/decimal_seconds.h"
#include "extras/utf8_text.h"

namespace bv {
namespace {

// The envelope's code, also when a proxy wrote it as a string.
std::optional<std::int64_t> CodeOf(const AnswerJson& answer) {
  return IntegerMember(answer, "code");
}

FailureKind KindOfCode(std::int64_t code, const AnswerJson& answer) {
  const AnswerJson* data = Member(answer, "data");
  // A non-empty v_voucher decides before the code does: -404 with one is RiskControl, not
  // NotFound.
  if (data != nullptr && !TextMember(*data, "v_voucher").empty()) return FailureKind::RiskControl;
  switch (code) {
    case -101:
      return FailureKind::Login;
    case -352:
    case -412:
    case -799:
      return FailureKind::RiskControl;
    case -10403:
      return FailureKind::RegionOrPayment;
    case -404:
      return FailureKind::NotFound;
    case 62002:
    case 62004:
    case 62012:
      return FailureKind::Removed;
    default:
      return FailureKind::Site;
  }
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "12a", "+12", " 12", an empty text and values beyond 64
  // bits all give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<AnswerJson> ParseAnswer(std::string_view body) {
  // The false turns exceptions off, so a broken body comes back as a discarded value, tested next.
  AnswerJson answer = AnswerJson::parse(body.begin(), body.end(), nullptr, false);
  if (!answer.is_discarded()) return answer;
  // Only the first 64 bytes are looked at; a page with more leading white space counts as a site
  // failure.
  const std::string_view start = TrimSpace(body.substr(0, 64));
  if (!start.empty() && start.front() == '<')
    return Fail(FailureKind::RiskControl,
                "the site sent a web page instead of an answer "
                "(risk control or a captcha)");
  return Fail(FailureKind::Site, "the site's answer is not JSON");
}

Failure RefusalOf(const AnswerJson& answer) {
  const std::optional<std::int64_t> code = CodeOf(answer);
  if (!code) return Failure{FailureKind::Site, "the site's answer has no code", {}, 0};
  std::string message = CleanText(TextMember(answer, "message"));
  if (message.empty()) message = "the site refused";
  return Failure{
      KindOfCode(*code, answer), message + " (code " + std::to_string(*code) + ")", {}, 0};
}

Result<AnswerJson> AnswerPayload(std::string_view body, const char* payloadKey) {
  Result<AnswerJson> answer = ParseAnswer(body);
  if (!answer) return Fail(std::move(answer).error());
  if (!answer->is_object()) return Fail(FailureKind::Site, "the site's answer is not an object");
  const std::optional<std::int64_t> code = CodeOf(*answer);
  // Tested before the payload, so a refusal that also lacks one is reported with the site's code.
  if (!code || *code != 0) return Fail(RefusalOf(*answer));
  AnswerJson* payload = nullptr;
  if (const auto found = answer->find(payloadKey); found != answer->end()) payload = &*found;
  if (payload == nullptr || !payload->is_object())
    return Fail(FailureKind::Site, std::string("the site's answer has no ") + payloadKey);
  return std::move(*payload);
}

const AnswerJson* Member(const AnswerJson& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::string TextMember(const AnswerJson& object, const char* name) {
  const AnswerJson* value = Member(object, name);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> IntegerMember(const AnswerJson& object, const char* name) {
  const AnswerJson* value = Member(object, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so ordinary ids pass through here too.
    // Above INT64_MAX the conversion below would turn them negative, so they give nothing.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // 3.0 gives 3, and 3.5 gives nothing. The limit lies below 2^63 (about 9.22e18), because
    // casting a double beyond the target's range is undefined.
    if (std::trunc(number) != number || std::fabs(number) >= 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_string()) return ParseInteger(value->get<std::string>());
  return std::nullopt;
}

std::optional<std::int64_t> MillisecondsMember(const AnswerJson& object, const char* name) {
  const AnswerJson* value = Member(object, name);
  if (value == nullptr) return std::nullopt;
  // dump() writes a double in its shortest exact form ("0.0685"), which is the text
  // the site wrote for any value that has at most 17 significant digits.
  if (value->is_number()) return DecimalSecondsToMilliseconds(value->dump());
  if (value->is_string()) return DecimalSecondsToMilliseconds(TrimSpace(value->get<std::string>()));
  return std::nullopt;
}

std::string IntegerText(const AnswerJson& object, const char* name) {
  const AnswerJson* value = Member(object, name);
  if (value == nullptr || !value->is_number_integer()) return {};
  // Unlike in IntegerMember, a string of digits gives empty here. dump() prints signed and
  // unsigned integers alike, so 2^64 - 1 keeps its digits.
  return value->dump();
}

bool FlagMember(const AnswerJson& object, const char* name) {
  const AnswerJson* value = Member(object, name);
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  // Compared as a double, so 0.5 is true too.
  if (value->is_number()) return value->get<double>() != 0;
  return false;
}

}  // namespace bv
