/*
 * Runs the QR sign-in on the calling thread: it fetches a key, reports its address to the
 * observer, then alternates waiting and polling until a state is final, the key's lifetime is
 * over, a request fails or a stop is requested. Get makes each request, and Generate and Poll hand
 * its answer to the readers. Each way out passes through finish, which gives the observer its
 * closing update.
 */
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
  // True once the whole duration has passed, false on a stop request, also one made before the
  // call. Nothing notifies the condition; it serves because condition_variable_any can wait on a
  // stop token.
  bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Only a stop request ends the wait early: the predicate is its own answer.
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
  }
};

// An HTTP 200 answer of the passport host.
struct Reply {
  Bytes body;
  Text headers;
};

// 1 or more: that many seconds; -1: libcurl's own time-outs; else the default.
std::optional<std::chrono::seconds> TimeoutOf(int seconds) {
  if (seconds == -1) return std::nullopt;
  return seconds >= 1 ? std::chrono::seconds(seconds) : kDefaultTimeout;
}

// One GET to the passport host, without any cookie of ours.
Result<Reply> Get(const LoginOptions& options, const std::string& path,
                  const std::stop_token& stop) {
  HttpRequest request;
  request.url = options.passportOrigin + path;
  request.timeout = TimeoutOf(options.requestTimeoutSeconds);
  // An exchange aborted here comes back unanswered, so it reads as a Network failure until finish
  // turns it into Cancelled.
  request.abortRequested = [&stop] { return stop.stop_requested(); };
  HttpResponse response = SendHttpRequest(request);
  if (!response.answered())
    return Fail(FailureKind::Network,
                "the passport host did not answer (" + TransferFailure(response).message + ")");
  if (response.status != 200)
    return Fail(FailureKind::Site,
                "the passport host answered HTTP " + std::to_string(response.status));
  return Reply{std::move(response.body), std::move(response.headerText)};
}

Result<PollAnswer> Poll(const LoginOptions& options, const KeyAnswer& key,
                        const std::stop_token& stop) {
  const Result<Reply> reply =
      Get(options, "/x/passport-login/web/qrcode/poll?qrcode_key=" + PercentEncode(key.key), stop);
  if (!reply) return Fail(reply.error());
  return ReadPollAnswer(reply->body, reply->headers);
}

Result<KeyAnswer> Generate(const LoginOptions& options, const std::stop_token& stop) {
  const Result<Reply> reply = Get(options, "/x/passport-login/web/qrcode/generate", stop);
  if (!reply) return Fail(reply.error());
  return ReadKeyAnswer(reply->body);
}

}  // namespace

bool IsFinal(LoginState state) {
  // Tested by exclusion: a state added later would end the polling loop unless it is named here.
  return state != LoginState::WaitingForScan && state != LoginState::Scanned;
}

LoginClock& SteadyLoginClock() {
  static SteadyClock clock;
  return clock;
}

LoginState FailedState(const Failure& failure) {
  return failure.kind == FailureKind::Network ? LoginState::NetworkFailure
                                              : LoginState::UnexpectedAnswer;
}

Result<LoginEnd> RunQrLogin(const LoginOptions& options, std::stop_token stop,
                            const LoginObserver& observer) {
  LoginClock& clock = options.clock != nullptr ? *options.clock : SteadyLoginClock();
  KeyAnswer key;
  // Reports the final state and hands it back; a stop request wins over everything.
  auto finish = [&](Result<LoginEnd> end) -> Result<LoginEnd> {
    // Replaces even a LoggedIn result, whose cookie is then dropped.
    if (stop.stop_requested()) end = LoginEnd{LoginState::Cancelled, {}};
    // The cookie is not part of the update; only the return value carries it. A failure reaches
    // both, as a state with a message here and as the failure itself below.
    if (observer)
      observer(end ? LoginUpdate{end->state, key.url, {}}
                   : LoginUpdate{FailedState(end.error()), key.url, end.error().message});
    return end;
  };
  const auto ended = [](LoginState state) { return LoginEnd{state, {}}; };

  Result<KeyAnswer> generated = Generate(options, stop);
  if (!generated) return finish(Fail(std::move(generated).error()));
  key = std::move(*generated);
  if (stop.stop_requested()) return finish(ended(LoginState::Cancelled));

  // Counted from the arrival of the key. With a lifetime of 10 s, a 3 s interval and instant
  // answers, polls run at 3, 6 and 9 s, and the wake at 12 s ends as Expired.
  const auto deadline = clock.Now() + options.keyLifetime;
  LoginState shown = LoginState::WaitingForScan;
  if (observer) observer({shown, key.url, {}});
  for (;;) {
    if (!clock.Wait(options.pollInterval, stop)) return finish(ended(LoginState::Cancelled));
    // The site forgets a key after its lifetime; asking again would only waste a poll.
    if (clock.Now() >= deadline) return finish(ended(LoginState::Expired));
    Result<PollAnswer> polled = Poll(options, key, stop);
    if (!polled) return finish(Fail(std::move(polled).error()));
    if (IsFinal(polled->state))
      return finish(LoginEnd{polled->state, std::move(polled->sessionCookie)});
    // Repeated polls with the same state stay silent; the observer hears only of changes.
    if (polled->state != shown) {
      shown = polled->state;
      if (observer) observer({shown, key.url, {}});
    }
  }
}

}  // namespace bv
