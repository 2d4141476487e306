#include "app/check_session.h"

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "net/web_request.h"

namespace bv {

bool CheckSession(std::string_view apiOrigin, const Text& sessionCookie) {
  JsonDocument document;
  Text cookieText = "SESSDATA=" + sessionCookie + ";";

  RequestArguments request;
  request.url = std::string(apiOrigin) + "/x/space/myinfo";
  request.cookies = &cookieText;
  // The answer is plain JSON, never gzip: only the code page is converted.
  const Text answer = Utf8ToAnsi(WebRequest(request));

  document.Parse(answer);
  const bool accepted = document.GetText("code") == "0";
  document.Destroy();
  return accepted;
}

}  // namespace bv
