#include "login/qr_login.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "login/session_cookie_text.h"
#include "net/header_texts.h"
#include "net/web_request.h"
#include "util/percent_encoding.h"

namespace bv {
namespace {

using Json = nlohmann::json;

// The poll answer's data.code values.
constexpr long long kNotScanned = 86101;
constexpr long long kScannedNotConfirmed = 86090;
constexpr long long kKeyExpired = 86038;
constexpr long long kConfirmed = 0;

class SteadyClock final : public LoginClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Only a stop request ends the wait early: the predicate is its own answer.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
  }
};

struct Answer {
  std::optional<Json> body;  // the answer's JSON, when it came and was JSON
  Text headers;
  LoginState failure = LoginState::UnexpectedAnswer;
  std::string reason;
};

// One GET to the passport host, without any cookie of ours. The body is checked
// for the envelope's code 0 and a data object; anything else is a failure state.
Answer Get(const LoginOptions& options, const std::string& path, const std::stop_token& stop) {
  Answer answer;
  RequestArguments request;
  request.url = options.passportOrigin + path;
  request.responseHeaders = &answer.headers;
  int status = 0;
  request.statusCode = &status;
  request.timeoutSeconds = options.requestTimeoutSeconds;
  request.abortRequested = [&stop] { return stop.stop_requested(); };
  const Bytes body = WebRequest(request);
  if (status == 0) {
    answer.failure = LoginState::NetworkFailure;
    answer.reason = "the passport host did not answer";
    return answer;
  }
  if (status != 200) {
    answer.reason = "the passport host answered HTTP " + std::to_string(status);
    return answer;
  }
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    answer.reason = "the passport host's answer is not JSON";
    return answer;
  }
  const Json& code = json["code"];
  if (!code.is_number_integer() || code.get<long long>() != 0) {
    answer.reason = "the passport host refused the request (code " + code.dump() + ")";
    return answer;
  }
  if (!json["data"].is_object()) {
    answer.reason = "the passport host's answer has no data";
    return answer;
  }
  answer.body = std::move(json);
  return answer;
}

std::string StringMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct Key {
  std::string url;
  std::string key;
};

// The value of SESSDATA in the query of data.url, split at "&" after JSON decoding.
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

struct PollOutcome {
  LoginState state = LoginState::UnexpectedAnswer;
  std::string reason;
  Text sessionCookie;
};

PollOutcome Poll(const LoginOptions& options, const Key& key, const std::stop_token& stop) {
  Answer answer =
      Get(options, "/x/passport-login/web/qrcode/poll?qrcode_key=" + PercentEncode(key.key), stop);
  if (!answer.body) return {answer.failure, answer.reason, {}};
  const Json& data = (*answer.body)["data"];
  const auto code = data.find("code");
  if (code == data.end() || !code->is_number_integer())
    return {LoginState::UnexpectedAnswer, "the poll answer has no state", {}};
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
      return {LoginState::UnexpectedAnswer,
              "the poll answer has the unknown state " + code->dump(),
              {}};
  }
  // The Set-Cookie header is the cookie as issued; the address repeats it.
  std::optional<Text> cookie = SetCookieValue(answer.headers, "SESSDATA");
  if (!cookie) cookie = SessionCookieFromUrl(StringMember(data, "url"));
  // The value goes into Cookie headers later, so only cookie characters pass.
  if (!cookie || !IsSessionCookieText(*cookie))
    return {LoginState::UnexpectedAnswer, "the confirmation carries no usable session cookie", {}};
  return {LoginState::LoggedIn, {}, std::move(*cookie)};
}

}  // namespace

bool IsFinal(LoginState state) {
  return state != LoginState::WaitingForScan && state != LoginState::Scanned;
}

LoginClock& SteadyLoginClock() {
  static SteadyClock clock;
  return clock;
}

LoginResult RunQrLogin(const LoginOptions& options, std::stop_token stop,
                       const LoginObserver& observer) {
  LoginClock& clock = options.clock != nullptr ? *options.clock : SteadyLoginClock();
  Key key;
  auto finish = [&](LoginState state, std::string reason, Text cookie = {}) {
    if (stop.stop_requested()) {
      state = LoginState::Cancelled;
      reason.clear();
      cookie.clear();
    }
    if (observer) observer({state, key.url, reason});
    return LoginResult{state, std::move(reason), std::move(cookie)};
  };

  const Answer generated = Get(options, "/x/passport-login/web/qrcode/generate", stop);
  if (!generated.body) return finish(generated.failure, generated.reason);
  const Json& data = (*generated.body)["data"];
  key = {StringMember(data, "url"), StringMember(data, "qrcode_key")};
  if (key.url.empty() || key.key.empty())
    return finish(LoginState::UnexpectedAnswer, "the new code has no address or key");
  if (stop.stop_requested()) return finish(LoginState::Cancelled, {});

  const auto deadline = clock.Now() + options.keyLifetime;
  LoginState shown = LoginState::WaitingForScan;
  if (observer) observer({shown, key.url, {}});
  for (;;) {
    if (!clock.Wait(options.pollInterval, stop)) return finish(LoginState::Cancelled, {});
    // The site forgets a key after its lifetime; asking again would only waste a poll.
    if (clock.Now() >= deadline) return finish(LoginState::Expired, {});
    PollOutcome outcome = Poll(options, key, stop);
    if (IsFinal(outcome.state))
      return finish(outcome.state, std::move(outcome.reason), std::move(outcome.sessionCookie));
    if (outcome.state != shown) {
      shown = outcome.state;
      if (observer) observer({shown, key.url, {}});
    }
  }
}

}  // namespace bv
