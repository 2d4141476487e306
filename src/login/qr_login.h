#pragma once
// Signing in by QR code: the program asks the passport host for a key and an
// address, shows the address as a QR code, and asks every couple of seconds whether
// the site's phone app has scanned and confirmed it. No toolkit: the window and the
// command line both drive it from a worker thread.
//
// The session cookie this yields is a secret: it is handed to the caller and
// nowhere else (no log, no message, no file).

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "net/text.h"

namespace bv {

enum class LoginState {
  WaitingForScan,    // a fresh code is shown; nobody has scanned it yet
  Scanned,           // scanned, waiting for the confirmation on the phone
  Expired,           // the key has run out; a new one must be asked for
  LoggedIn,          // confirmed: the result holds the cookie
  NetworkFailure,    // the passport host did not answer (a FailureKind::Network failure)
  UnexpectedAnswer,  // it answered something this program cannot read (any other failure)
  Cancelled,         // the caller stopped the flow
};

// True for the states a flow ends in.
bool IsFinal(LoginState state);

// The state a flow that ended in `failure` reports.
LoginState FailedState(const Failure& failure);

// What a flow reports on the way, on the flow's thread. `qrUrl` is the address to
// draw (set with every update of a key); `reason` is the failure's message for the
// two failure states, for the observer to show.
struct LoginUpdate {
  LoginState state = LoginState::WaitingForScan;
  std::string qrUrl;
  std::string reason;
};

// Time as the flow sees it, so tests need not wait real seconds.
class LoginClock {
 public:
  virtual ~LoginClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Waits `duration`; returns early (false) as soon as `stop` is requested.
  virtual bool Wait(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The real clock; its wait wakes at once on a stop request.
LoginClock& SteadyLoginClock();

struct LoginOptions {
  std::string passportOrigin;  // PassportOrigin, without a trailing "/"
  std::chrono::milliseconds pollInterval{2000};
  std::chrono::seconds keyLifetime{180};
  // Per request: a stalled host ends the flow as a network failure, never a hang.
  int requestTimeoutSeconds = 10;
  LoginClock* clock = nullptr;  // null: SteadyLoginClock()
};

// How a flow ended that did not fail: LoggedIn, Expired or Cancelled.
struct LoginEnd {
  LoginState state = LoginState::Cancelled;
  // Only for LoggedIn: the SESSDATA value exactly as the site issued it (still
  // URL-encoded). No other cookie of the answer is kept.
  Text sessionCookie;
};

using LoginObserver = std::function<void(const LoginUpdate&)>;

// One sign-in with one key: generate, then poll until a final state. Each state
// change is reported once; the final state is reported too (for LoggedIn without
// the cookie). A refresh after Expired is simply another call. Fails with
// FailureKind::Network when the passport host did not answer, and with
// FailureKind::Site when it answered something this program cannot read; a stop
// request ends the flow as Cancelled, whatever else happened.
Result<LoginEnd> RunQrLogin(const LoginOptions& options, std::stop_token stop,
                            const LoginObserver& observer);

}  // namespace bv
