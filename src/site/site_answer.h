#pragma once
// The envelope of every JSON answer of the site, read once: its code, message and
// payload, and what a refusal means.
//
// The x/ endpoints (and the play information a page embeds) wrap their payload as
// {"code","message","ttl","data"}; the pgc/ endpoints as {"code","message","result"}
// with no "ttl". Inside a payload a member may itself be called "result" (the play
// URL's "suee"), so the payload is looked for at the top level only, once. Success
// is code 0 and nothing else: "message" reads "0", "OK", "success" or "" alike.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "site/json_fields.h"

namespace bv {

class SiteAnswer {
 public:
  // Reads a body as it came (UTF-8). A body that is no JSON object fails: an HTML
  // page in its place is the site's risk control (a captcha, the 412 page); other
  // text is a Site failure.
  static Result<SiteAnswer> Read(std::string_view utf8Body);

  SiteAnswer(SiteAnswer&&) = default;
  SiteAnswer& operator=(SiteAnswer&&) = default;

  std::int64_t Code() const { return code_; }
  const std::string& Message() const { return message_; }  // UTF-8
  // "data", else an object "result"; null when the answer has neither (an error
  // answer such as {"code":-10403,"message":…}).
  const SiteJson* Payload() const;
  // The captcha voucher of a -352 answer ("data.v_voucher"); empty when none.
  const std::string& Voucher() const { return voucher_; }

  // Nothing when the answer is a success; otherwise the refusal as a Failure whose
  // message is the site's own.
  Result<void> Refusal() const;

 private:
  explicit SiteAnswer(SiteJson root);

  // The payload's place is kept as a name, not a pointer, so the answer can move.
  SiteJson root_;
  std::string payloadName_;
  std::int64_t code_ = 0;
  std::string message_;
  std::string voucher_;
};

// What a non-zero code means (the voucher counts as risk control whatever the code).
FailureKind RefusalKind(std::int64_t code, std::string_view voucher);

}  // namespace bv
