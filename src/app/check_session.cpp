#include "app/check_session.h"

#include <string>

#include "json/json_document.h"
#include "net/code_pages.h"
#include "net/http_exchange.h"

namespace bv {

bool CheckSession(std::string_view apiOrigin, const Text& sessionCookie) {
  JsonDocument document;
  HttpRequest request;
  request.url = std::string(apiOrigin) + "/x/space/myinfo";
  request.cookies = "SESSDATA=" + sessionCookie + ";";
  // The answer is plain JSON, never gzip: only the code page is converted.
  const Text answer = Utf8ToAnsi(SendHttpRequest(request).body);

  document.Parse(answer);
  const bool accepted = document.GetText("code") == "0";
  document.Destroy();
  return accepted;
}

}  // namespace bv
