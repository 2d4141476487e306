#include "login/account_check.h"

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "net/web_request.h"

namespace bv {

AccountCheck CheckAccount(std::string_view apiOrigin, const Text& sessionCookie,
                          std::stop_token stop) {
  Text cookieText = "SESSDATA=" + sessionCookie + ";";
  int status = 0;
  RequestArguments request;
  request.url = std::string(apiOrigin) + "/x/space/myinfo";
  request.cookies = &cookieText;
  request.statusCode = &status;
  if (stop.stop_possible()) request.abortRequested = [&stop] { return stop.stop_requested(); };
  const Text answer = Utf8ToAnsi(WebRequest(request));

  AccountCheck check;
  if (status == 0) {
    check.reason = "the site did not answer";
    return check;
  }
  JsonDocument document;
  document.Parse(answer);
  const Text code = document.GetText("code");
  if (code == "0") {
    check.outcome = AccountOutcome::Accepted;
    check.accountName = document.GetText("data.name");
  } else {
    check.outcome = AccountOutcome::Refused;
    check.reason =
        code.empty() ? "the site's answer has no code" : "the site refused it (code " + code + ")";
  }
  document.Destroy();
  return check;
}

}  // namespace bv
