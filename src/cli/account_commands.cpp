#include "cli/account_commands.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "cli/terminal_text.h"
#include "login/account_check.h"
#include "cli/terminal_login.h"
#include "net/code_pages.h"
#include "request/job_request.h"

namespace bv::cli {
namespace {

// The environment wins over the keyring, so a command that changes the keyring
// says when that change will not show.
void NoteEnvironment(const Settings& settings, Streams streams) {
  if (settings.sessionCookieFromEnvironment)
    streams.err << "note: BVSAVE_SESSDATA is set and wins over the keyring\n";
}

// Only for the tests that run this program as a child process, which cannot hand
// it a LoginOptions of their own: BVSAVE_TEST_LOGIN_POLL_MS, a poll interval in
// milliseconds shorter than the default, so that a scripted sign-in of several polls
// does not take seconds. Not a setting: a user has no reason to ask the passport
// host at another pace. Anything else leaves the default.
std::chrono::milliseconds PollInterval() {
  const std::chrono::milliseconds standard = LoginOptions().pollInterval;
  const char* value = std::getenv("BVSAVE_TEST_LOGIN_POLL_MS");
  if (value == nullptr) return standard;
  const std::string_view text(value);
  long long ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms < 1 || ms > standard.count())
    return standard;
  return std::chrono::milliseconds(ms);
}

}  // namespace

ExitStatus RunLogin(const Settings& settings, SecretStore& store, Streams streams,
                    std::stop_token stop) {
  // Unlike the window, a command line run ends at once: a login the keyring
  // cannot keep would be lost, so do not ask anyone to scan for it.
  const Result<std::optional<Text>> probe = store.ReadSessionCookie();
  if (!probe) {
    streams.err << "bvsave-cli: cannot log in: the login could not be stored ("
                << probe.error().message << "); bvsave-cli keeps it only in the system keyring\n";
    return ExitStatus::SomeFailed;
  }

  LoginOptions options;
  options.passportOrigin = settings.passportOrigin;
  options.pollInterval = PollInterval();
  const Result<LoginEnd> result = RunTerminalLogin(options, stop, streams.out);
  if ((result && result->state == LoginState::Cancelled) || stop.stop_requested()) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  // The state line already said why.
  if (!result || result->state != LoginState::LoggedIn) return ExitStatus::SomeFailed;
  const Text& cookie = result->sessionCookie;

  const Result<void> stored = store.StoreSessionCookie(cookie);
  if (!stored) {
    streams.err << "bvsave-cli: the login could not be stored: " << stored.error().message << '\n';
    return ExitStatus::SomeFailed;
  }
  const Result<Account> check = CheckAccount(settings.apiOrigin, cookie, stop);
  if (check) streams.out << "logged in as " << PrintableText(AnsiToUtf8(check->name)) << '\n';
  streams.out << "the login is kept in the system keyring\n";
  NoteEnvironment(settings, streams);
  return ExitStatus::Done;
}

ExitStatus RunLogout(const Settings& settings, SecretStore& store, Streams streams) {
  const Result<void> deleted = store.DeleteSessionCookie();
  if (!deleted) {
    streams.err << "bvsave-cli: the login could not be removed: " << deleted.error().message
                << '\n';
    return ExitStatus::SomeFailed;
  }
  streams.out << "logged out: the login is removed from the system keyring\n";
  NoteEnvironment(settings, streams);
  return ExitStatus::Done;
}

ExitStatus RunWhoami(const Settings& settings, SecretStore& store, Streams streams,
                     std::stop_token stop) {
  const Text cookie = SessionCookieFor(settings, store);
  if (cookie.empty()) {
    streams.out << "not logged in\n";
    return ExitStatus::SiteRefused;
  }
  const Result<Account> check = CheckAccount(settings.apiOrigin, cookie, stop);
  if (stop.stop_requested()) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  if (check) {
    streams.out << PrintableText(AnsiToUtf8(check->name)) << '\n';
    return ExitStatus::Done;
  }
  if (check.error().kind == FailureKind::Network) {
    streams.err << "bvsave-cli: " << PrintableText(check.error().message) << '\n';
    return ExitStatus::SomeFailed;
  }
  streams.out << "not logged in\n";
  streams.err << "bvsave-cli: the site does not accept the login: "
              << PrintableText(check.error().message) << '\n';
  return ExitStatus::SiteRefused;
}

}  // namespace bv::cli
