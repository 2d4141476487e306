/*
 * Sends one blocking GET with the session cookie and turns the JSON answer into an account name or
 * a failure: no HTTP answer is a Network failure, any code but "0" a Login failure.
 */
#include "login/account_check.h"

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "net/http_exchange.h"

namespace bv {

Result<Account> CheckAccount(std::string_view apiOrigin, const Text& sessionCookie,
                             std::stop_token stop) {
  HttpRequest request;
  request.url = std::string(apiOrigin) + "/x/space/myinfo";
  request.cookies = "SESSDATA=" + sessionCookie + ";";
  if (stop.stop_possible()) request.abortRequested = [&stop] { return stop.stop_requested(); };
  const HttpResponse response = SendHttpRequest(request);
  if (!response.answered())
    return Fail(FailureKind::Network,
                "the site did not answer (" + TransferFailure(response).message + ")");

  JsonDocument document;
  document.Parse(Utf8ToAnsi(response.body));
  // Both texts are taken out before Destroy; the code is compared as text, so an empty one counts
  // as a refusal too.
  const Text code = document.GetText("code");
  Account account{document.GetText("data.name")};
  document.Destroy();
  if (code == "0") return account;
  return Fail(FailureKind::Login, code.empty() ? "the site's answer has no code"
                                               : "the site refused it (code " + code + ")");
}

}  // namespace bv
