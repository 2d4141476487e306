#include "login/account_check.h"

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "net/http_exchange.h"

namespace bv {

AccountCheck CheckAccount(std::string_view apiOrigin, const Text& sessionCookie,
                          std::stop_token stop) {
  HttpRequest request;
  request.url = std::string(apiOrigin) + "/x/space/myinfo";
  request.cookies = "SESSDATA=" + sessionCookie + ";";
  if (stop.stop_possible()) request.abortRequested = [&stop] { return stop.stop_requested(); };
  const HttpResponse response = SendHttpRequest(request);
  const Text answer = Utf8ToAnsi(response.body);

  AccountCheck check;
  if (!response.answered()) {
    check.reason = "the site did not answer (" + TransferFailure(response).message + ")";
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
