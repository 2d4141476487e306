/*
 * Opens the envelope of an answer and judges whether it is a refusal. Read turns away bodies that
 * cannot be an answer, then the constructor takes out code, message and voucher once, and Refusal
 * works from those stored values.
 */
#include "site/site_answer.h"

#include <string>
#include <utility>

namespace bv {
namespace {

// The first byte that is not white space.
char FirstByte(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  return at == std::string_view::npos ? '\0' : text[at];
}

}  // namespace

// The voucher is tested first, so even code 0 with a voucher is risk control.
FailureKind RefusalKind(std::int64_t code, std::string_view voucher) {
  if (!voucher.empty()) return FailureKind::RiskControl;
  switch (code) {
    case -412:  // 请求被拦截
    case -352:  // 风控校验失败
    case -799:  // 请求过于频繁
      return FailureKind::RiskControl;
    case -10403:  // a region limit, or "大会员专享限制"
    case -403:
      return FailureKind::RegionOrPayment;
    case 62002:  // hidden
    case 62004:  // under review
    case 62012:  // visible to its uploader only
      return FailureKind::Removed;
    case -404:
      return FailureKind::NotFound;
    case -101:
      return FailureKind::Login;
    default:
      return FailureKind::Site;
  }
}

SiteAnswer::SiteAnswer(SiteJson root) : root_(std::move(root)) {
  code_ = IntegerMember(root_, {"code"}, 0);
  message_ = StringMember(root_, {"message", "msg"});
  // Only an object settles the place: with "data" null, an object under "result" is still found.
  if (const SiteJson* data = Member(root_, {"data"}); data && data->is_object())
    payloadName_ = "data";
  else if (const SiteJson* result = Member(root_, {"result"}); result && result->is_object())
    payloadName_ = "result";
  // Payload() relies on payloadName_, so this has to follow the choice above.
  if (const SiteJson* payload = Payload()) voucher_ = StringMember(*payload, {"v_voucher"});
}

Result<SiteAnswer> SiteAnswer::Read(std::string_view utf8Body) {
  // Tested before parsing, or a web page would be reported as a parse failure.
  if (FirstByte(utf8Body) == '<')
    return Fail(FailureKind::RiskControl, "a web page (captcha) came instead of an answer");
  Result<SiteJson> parsed = ParseSiteJson(utf8Body);
  if (!parsed) return Fail(std::move(parsed).error());
  if (!parsed->is_object()) return Fail(FailureKind::Site, "the answer is not a JSON object");
  // The constructor reads a missing code as 0, which would pass for success.
  if (!Member(*parsed, {"code"})) return Fail(FailureKind::Site, "the answer has no code");
  return SiteAnswer(std::move(*parsed));
}

const SiteJson* SiteAnswer::Payload() const {
  return payloadName_.empty() ? nullptr : Member(root_, {payloadName_});
}

Result<void> SiteAnswer::Refusal() const {
  if (code_ == 0 && voucher_.empty()) return {};
  // Every failure says why: without the site's own text, its code does.
  if (message_.empty())
    return Fail(RefusalKind(code_, voucher_),
                "the site refused (code " + std::to_string(code_) + ")");
  return Fail(RefusalKind(code_, voucher_), message_);
}

}  // namespace bv
