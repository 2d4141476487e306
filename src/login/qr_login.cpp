#include "login/qr_login.h"

#include <condition_variable>
#include <mutex>

#include "login/login_answers.h"
#include "net/http_exchange.h"
#include "util/percent_encoding.h"

namespace bv {
namespace {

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

// An answer of the passport host, or the failure state it ended in.
struct Answer {
  bool received = false;  // an HTTP 200 answer came
  Bytes body;
  Text headers;
  LoginState failure = LoginState::UnexpectedAnswer;
  std::string reason;
};

// 1 or more: that many seconds; -1: libcurl's own time-outs; else the default.
std::optional<std::chrono::seconds> TimeoutOf(int seconds) {
  if (seconds == -1) return std::nullopt;
  return seconds >= 1 ? std::chrono::seconds(seconds) : kDefaultTimeout;
}

// One GET to the passport host, without any cookie of ours.
Answer Get(const LoginOptions& options, const std::string& path, const std::stop_token& stop) {
  Answer answer;
  HttpRequest request;
  request.url = options.passportOrigin + path;
  request.timeout = TimeoutOf(options.requestTimeoutSeconds);
  request.abortRequested = [&stop] { return stop.stop_requested(); };
  HttpResponse response = SendHttpRequest(request);
  answer.headers = std::move(response.headerText);
  answer.body = std::move(response.body);
  const int status = response.status;
  if (!response.answered()) {
    answer.failure = LoginState::NetworkFailure;
    answer.reason = "the passport host did not answer (" + TransferFailure(response).message + ")";
  } else if (status != 200) {
    answer.reason = "the passport host answered HTTP " + std::to_string(status);
  } else {
    answer.received = true;
  }
  return answer;
}

PollAnswer Poll(const LoginOptions& options, const KeyAnswer& key, const std::stop_token& stop) {
  const Answer answer =
      Get(options, "/x/passport-login/web/qrcode/poll?qrcode_key=" + PercentEncode(key.key), stop);
  if (!answer.received) return {answer.failure, answer.reason, {}};
  return ReadPollAnswer(answer.body, answer.headers);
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
  KeyAnswer key;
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
  if (!generated.received) return finish(generated.failure, generated.reason);
  const KeyAnswer read = ReadKeyAnswer(generated.body);
  if (read.key.empty()) return finish(LoginState::UnexpectedAnswer, read.reason);
  key = read;
  if (stop.stop_requested()) return finish(LoginState::Cancelled, {});

  const auto deadline = clock.Now() + options.keyLifetime;
  LoginState shown = LoginState::WaitingForScan;
  if (observer) observer({shown, key.url, {}});
  for (;;) {
    if (!clock.Wait(options.pollInterval, stop)) return finish(LoginState::Cancelled, {});
    // The site forgets a key after its lifetime; asking again would only waste a poll.
    if (clock.Now() >= deadline) return finish(LoginState::Expired, {});
    PollAnswer outcome = Poll(options, key, stop);
    if (IsFinal(outcome.state))
      return finish(outcome.state, std::move(outcome.reason), std::move(outcome.sessionCookie));
    if (outcome.state != shown) {
      shown = outcome.state;
      if (observer) observer({shown, key.url, {}});
    }
  }
}

}  // namespace bv
