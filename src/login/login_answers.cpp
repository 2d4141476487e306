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

// The envelope every answer has: code 0 and a data object. Anything else leaves
// `reason` set and returns no data.
std::optional<Json> ReadData(std::string_view body, std::string& reason) {
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    reason = "the passport host's answer is not JSON";
    return std::nullopt;
  }
  const Json& code = json["code"];
  if (!code.is_number_integer() || code.get<long long>() != 0) {
    reason = "the passport host refused the request (code " + code.dump() + ")";
    return std::nullopt;
  }
  if (!json["data"].is_object()) {
    reason = "the passport host's answer has no data";
    return std::nullopt;
  }
  return std::move(json["data"]);
}

std::string StringMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

KeyAnswer ReadKeyAnswer(std::string_view body) {
  KeyAnswer answer;
  const std::optional<Json> data = ReadData(body, answer.reason);
  if (!data) return answer;
  answer.url = StringMember(*data, "url");
  answer.key = StringMember(*data, "qrcode_key");
  if (answer.url.empty() || answer.key.empty()) {
    answer = {};
    answer.reason = "the new code has no address or key";
  }
  return answer;
}

PollAnswer ReadPollAnswer(std::string_view body, std::string_view responseHeaders) {
  PollAnswer answer;
  const std::optional<Json> data = ReadData(body, answer.reason);
  if (!data) return answer;
  const auto code = data->find("code");
  if (code == data->end() || !code->is_number_integer()) {
    answer.reason = "the poll answer has no state";
    return answer;
  }
  switch (code->get<long long>()) {
    case kNotScanned:
      return {LoginState::WaitingForScan, {}, {}};
    case kScannedNotConfirmed:
      return {LoginState::Scanned, {}, {}};
    case kKeyExpired:
      return {LoginState::Expired, {}, {}};
    case kConfirmed:
      break;
    default:
      answer.reason = "the poll answer has the unknown state " + code->dump();
      return answer;
  }
  // The Set-Cookie header is the cookie as issued; the address repeats it.
  std::optional<Text> cookie = SetCookieValue(responseHeaders, "SESSDATA");
  if (!cookie) cookie = SessionCookieFromUrl(StringMember(*data, "url"));
  // The value goes into Cookie headers later, so only cookie characters pass.
  if (!cookie || !IsSessionCookieText(*cookie)) {
    answer.reason = "the confirmation carries no usable session cookie";
    return answer;
  }
  return {LoginState::LoggedIn, {}, std::move(*cookie)};
}

std::optional<Text> SessionCookieFromUrl(std::string_view url) {
  const auto query = url.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(query + 1);
  constexpr std::string_view kName = "SESSDATA=";
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view item = rest.substr(0, end);
    if (item.substr(0, kName.size()) == kName) return Text(item.substr(kName.size()));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace bv
