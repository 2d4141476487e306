/*
 * Turns the passport host's JSON answers into typed results without touching the network. Both
 * readers first pass the body through ReadData, which checks the common envelope and hands on the
 * data object; its failure goes on to the caller. A confirmed poll then needs a cookie, taken from
 * the headers or else from the address in the data, and checked before it is returned.
 */
#include "login/login_answers.h"

#include <nlohmann/json.hpp>

#include "login/session_cookie_text.h"

namespace bv {
namespace {

using Json = nlohmann::json;

// The poll answer's data.code values.
constexpr long long kNotScanned = 86101;
constexpr long long kScannedNotConfirmed = 86090;
constexpr long long kKeyExpired = 86038;
constexpr long long kConfirmed = 0;

// An answer this program cannot read: the site changed, or something else answered.
Unexpected Unusable(std::string why) {
  return Fail(FailureKind::Site, std::move(why));
}

// The envelope every answer has: code 0 and a data object.
Result<Json> ReadData(std::string_view body) {
  // The last argument turns exceptions off: malformed text gives a discarded value, tested below.
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return Unusable("the passport host's answer is not JSON");
  // On a non-const object operator[] adds a missing name as null, so an absent code or data simply
  // fails its type check.
  const Json& code = json["code"];
  if (!code.is_number_integer() || code.get<long long>() != 0)
    return Unusable("the passport host refused the request (code " + code.dump() + ")");
  if (!json["data"].is_object()) return Unusable("the passport host's answer has no data");
  return std::move(json["data"]);
}

// A missing member and one of another type both read as empty, so callers have one case to test.
std::string StringMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<KeyAnswer> ReadKeyAnswer(std::string_view body) {
  const Result<Json> data = ReadData(body);
  if (!data) return Fail(data.error());
  KeyAnswer answer{StringMember(*data, "url"), StringMember(*data, "qrcode_key")};
  if (answer.url.empty() || answer.key.empty())
    return Unusable("the new code has no address or key");
  return answer;
}

Result<PollAnswer> ReadPollAnswer(std::string_view body, std::string_view responseHeaders) {
  const Result<Json> data = ReadData(body);
  if (!data) return Fail(data.error());
  const auto code = data->find("code");
  if (code == data->end() || !code->is_number_integer())
    return Unusable("the poll answer has no state");
  switch (code->get<long long>()) {
    case kNotScanned:
      return PollAnswer{LoginState::WaitingForScan, {}};
    case kScannedNotConfirmed:
      return PollAnswer{LoginState::Scanned, {}};
    case kKeyExpired:
      return PollAnswer{LoginState::Expired, {}};
    case kConfirmed:
      break;
    default:
      return Unusable("the poll answer has the unknown state " + code->dump());
  }
  // The Set-Cookie header is the cookie as issued; the address repeats it.
  std::optional<Text> cookie = SetCookieValue(responseHeaders, "SESSDATA");
  if (!cookie) cookie = SessionCookieFromUrl(StringMember(*data, "url"));
  // The value goes into Cookie headers later, so only cookie characters pass.
  if (!cookie || !IsSessionCookieText(*cookie))
    return Unusable("the confirmation carries no usable session cookie");
  return PollAnswer{LoginState::LoggedIn, std::move(*cookie)};
}

std::optional<Text> SessionCookieFromUrl(std::string_view url) {
  const auto query = url.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(query + 1);
  constexpr std::string_view kName = "SESSDATA=";
  while (!rest.empty()) {
    const auto end = rest.find('&');
    // In "a=1&SESSDATA=x&b=2" the first item is "a=1" and the second gives "x"; the name must open
    // the item, and the first match wins.
    const std::string_view item = rest.substr(0, end);
    if (item.substr(0, kName.size()) == kName) return Text(item.substr(kName.size()));
    // Leaves before the step below: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace bv
